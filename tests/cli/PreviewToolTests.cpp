// pixmora-eps preview add, extract and remove, and sections: the PostScript kept byte for byte,
// each kind of preview loaded back by our codecs (libtiff, libwmf, the EPSI reader), replaced
// when one is added again, and the DOS EPS sections listed by epstool.

#include "CommandRunner.h"
#include "ImageFiles.h"

#include "container/EpsSections.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace PixmoraTest {
namespace {

using namespace Pixmora::Kernel::Codecs::Container;

// Tests one full path and does not search PATH.
bool Have(const char* tool) {
    return access(tool, X_OK) == 0;
}

// The PostScript section of an EPS file.
std::string PostScriptOf(const std::string& file) {
    // An unreadable layout is recorded as a failure and gives an empty string, so the caller's
    // comparison still runs. The PostScript is taken to be the first section.
    std::string message;
    const auto layout = ReadEpsLayout(file, message);
    EXPECT_TRUE(layout) << message;
    return layout ? std::string(SectionBytes(file, layout->sections.front())) : std::string();
}

// The kinds in layout order. A file that cannot be read gives an empty list without a failure of
// its own; the caller's comparison with a non-empty list then reports it.
std::vector<SectionKind> KindsOf(const std::string& file) {
    std::string message;
    const auto layout = ReadEpsLayout(file, message);
    std::vector<SectionKind> kinds;
    if (layout) {
        for (const auto& section : layout->sections) {
            kinds.push_back(section.kind);
        }
    }
    return kinds;
}

// A raster EPS of a 7 x 5 grey picture placed at 72 dpi, so that a preview at 72 dpi has its
// pixels; the native path reads it, no renderer needed.
class PreviewTool : public ::testing::Test {
protected:
    // Makes the two references the tests compare with: samples, the grey levels that went in, and
    // page, the EPS before any preview is added. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override {
        samples = Gradient(7, 5);
        dir.Write("in.pgm", Pgm(7, 5, samples));
        const CommandResult r = RunCommand(
            {"convert", "in.pgm", "page.eps", "--dpi", "72", "--compress", "none"}, dir.Path());
        ASSERT_EQ(r.status, 0) << r.err;
        page = dir.Read("page.eps");
    }
    // File names in args are relative to the test's own directory, which is new for each test
    // because gtest builds a fresh fixture.
    CommandResult Run(const std::vector<std::string>& args) { return RunCommand(args, dir.Path()); }
    TempDir dir;
    std::vector<uint8_t> samples;
    std::string page;
};

TEST_F(PreviewTool, EveryFormatKeepsThePostScriptAndLoadsBack) {
    struct Case {
        const char* format;
        // The second entry is the preview's kind, and it also selects which of the checks below
        // apply.
        std::vector<SectionKind> kinds;
        bool exact; // the preview's grey levels are the page's
    } cases[] = {
        {"tiff", {SectionKind::PostScript, SectionKind::Tiff}, true},
        {"tiff4", {SectionKind::PostScript, SectionKind::Tiff}, false},
        {"wmf", {SectionKind::PostScript, SectionKind::Wmf}, false},
        {"epsi", {SectionKind::PostScript, SectionKind::Epsi}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string out = std::string("with-") + c.format + ".eps";
        CommandResult r =
            Run({"preview", "add", "--format", c.format, "--no-render", "page.eps", out});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string file = dir.Read(out);
        EXPECT_EQ(KindsOf(file), c.kinds);
        // An EPSI preview is made of comment lines inside the PostScript itself, so that text
        // differs from the page until the preview is removed. The other kinds sit beside the
        // PostScript in a DOS EPS file. Bytes 28 and 29 end its 30-byte header and hold the
        // checksum, where FFFF means that none is given.
        if (c.kinds[1] != SectionKind::Epsi) {
            EXPECT_EQ(PostScriptOf(file), page);
            EXPECT_EQ(file.substr(28, 2), "\xFF\xFF");
        }
        // Taken out again: the page as it was, byte for byte.
        r = Run({"preview", "remove", out, "plain.eps"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir.Read("plain.eps"), page);

        // Loaded back through the preview, with no renderer.
        r = Run({"convert", "--use-preview", "--no-render", out, "back.pgm"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string back = dir.Read("back.pgm");
        const std::vector<uint8_t> levels = PnmSamples(back);
        // libwmf draws the metafile at its own size, a pixel either way.
        if (c.kinds[1] != SectionKind::Wmf) {
            // What precedes the samples is the header, so this pins the size at 7 x 5 and the
            // maxval at 255.
            ASSERT_EQ(back.substr(0, back.size() - levels.size()), "P5\n7 5\n255\n") << back;
        }
        if (c.exact) {
            EXPECT_EQ(levels, samples);
        } else if (std::string(c.format) == "tiff4") {
            // The loop below indexes both vectors by the same i, so a difference in size has to
            // stop the test first.
            ASSERT_EQ(levels.size(), samples.size());
            for (size_t i = 0; i < samples.size(); ++i) {
                // One-bit previews are cut at the middle with no dithering: 127 becomes 0 and 128
                // becomes 255.
                EXPECT_EQ(levels[i], samples[i] < 128 ? 0 : 255) << i;
            }
        }

        // The preview as it is stored.
        r = Run({"preview", "extract", out, "preview.bin"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string stored = dir.Read("preview.bin");
        // An EPSI preview is extracted as a PNG with the page's grey levels. The other kinds come
        // out as the bytes of their section, unchanged.
        if (c.kinds[1] == SectionKind::Epsi) {
            const PngPicture png = ReadPngFile(stored, PNG_FORMAT_GRAY);
            ASSERT_TRUE(png.ok);
            EXPECT_EQ(png.pixels, samples);
        } else {
            std::string message;
            const auto layout = ReadEpsLayout(file, message);
            ASSERT_TRUE(layout);
            EXPECT_EQ(stored, SectionBytes(file, layout->sections[1]));
        }
    }
}

TEST_F(PreviewTool, AddingAgainReplacesThePreviewAndSizeScalesIt) {
    ASSERT_EQ(Run({"preview", "add", "page.eps", "a.eps"}).status, 0);
    // The input already has a preview from the line above, so a result of two sections rather than
    // three shows that the old one was replaced.
    ASSERT_EQ(Run({"preview", "add", "--format", "wmf", "a.eps", "b.eps"}).status, 0);
    EXPECT_EQ(KindsOf(dir.Read("b.eps")),
              (std::vector<SectionKind>{SectionKind::PostScript, SectionKind::Wmf}));
    EXPECT_EQ(PostScriptOf(dir.Read("b.eps")), page);

    // EPSI over EPSI: one preview, the new size (the longer side 14 pixels).
    ASSERT_EQ(Run({"preview", "add", "--format", "epsi", "page.eps", "e.eps"}).status, 0);
    ASSERT_EQ(Run({"preview", "add", "--format", "epsi", "--size", "14", "e.eps", "e2.eps"}).status,
              0);
    const std::string twice = dir.Read("e2.eps");
    EXPECT_EQ(KindsOf(twice),
              (std::vector<SectionKind>{SectionKind::PostScript, SectionKind::Epsi}));
    // The numbers are width, height, bits per pixel and lines of hex data. A longer side of 14
    // doubles the 7 x 5 page to 14 x 10, with one line for each row.
    EXPECT_NE(twice.find("%%BeginPreview: 14 10 8 10"), std::string::npos);
    ASSERT_EQ(Run({"preview", "remove", "e2.eps", "p.eps"}).status, 0);
    // Getting the exact page back shows that nothing of the first EPSI preview stayed behind when
    // the second was added.
    EXPECT_EQ(dir.Read("p.eps"), page);

    // --depth 1: black and white, read back as such.
    ASSERT_EQ(
        Run({"preview", "add", "--format", "epsi", "--depth", "1", "page.eps", "b.eps"}).status, 0);
    EXPECT_NE(dir.Read("b.eps").find("%%BeginPreview: 7 5 1 5"), std::string::npos);
    ASSERT_EQ(Run({"convert", "--use-preview", "--no-render", "b.eps", "b.pgm"}).status, 0);
    const std::vector<uint8_t> bits = PnmSamples(dir.Read("b.pgm"));
    ASSERT_EQ(bits.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(bits[i], samples[i] < 128 ? 0 : 255) << i;
    }
    // Without --format epsi, a depth of 1 is refused.
    EXPECT_EQ(Run({"preview", "add", "--depth", "1", "page.eps", "x.eps"}).status, 2);

    // --dpi doubles both sides; a DOS input's PostScript goes into the EPSI file.
    ASSERT_EQ(Run({"preview", "add", "--format", "epsi", "--dpi", "144", "a.eps", "d.eps"}).status,
              0);
    // 144 dpi is twice the page's 72, so 7 x 5 becomes 14 x 10.
    EXPECT_NE(dir.Read("d.eps").find("%%BeginPreview: 14 10 8 10"), std::string::npos);
}

TEST_F(PreviewTool, SectionsListsOffsetsAndEpstoolAgrees) {
    ASSERT_EQ(Run({"preview", "add", "page.eps", "a.eps"}).status, 0);
    const CommandResult r = Run({"sections", "--json", "a.eps"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The TIFF follows the PostScript directly, which itself starts right after the 30-byte
    // header.
    const std::string tiffAt = std::to_string(30 + page.size());
    // Compares everything before the sections member exactly, so the order of the members counts
    // too. The checksum 65535 is the FFFF of the header.
    EXPECT_EQ(r.out.substr(0, r.out.find("\"sections\"")),
              "{\"file\":\"a.eps\",\"dos_eps\":true,\"checksum\":65535,\"size\":" +
                  std::to_string(dir.Read("a.eps").size()) + ",");
    EXPECT_NE(r.out.find("[{\"kind\":\"postscript\",\"offset\":30,\"length\":" +
                         std::to_string(page.size()) + "},{\"kind\":\"tiff\",\"offset\":" + tiffAt +
                         ","),
              std::string::npos)
        << r.out;
    // Placed after the checks of our own listing, so those run on machines without epstool as
    // well.
    if (!Have("/usr/bin/epstool")) {
        GTEST_SKIP() << "no epstool";
    }
    for (const char* format : {"tiff", "tiff4", "wmf"}) {
        ASSERT_EQ(Run({"preview", "add", "--format", format, "page.eps", "x.eps"}).status, 0);
        // The cd happens in the shell that std::system starts, so the test process keeps its
        // working directory.
        const std::string command = "cd '" + dir.Path() + "' && epstool --dump x.eps > dump.txt";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string dump = dir.Read("dump.txt");
        EXPECT_NE(dump.find("DOSEPS"), std::string::npos) << dump;
        EXPECT_NE(dump.find(std::string(format) == "wmf" ? "preview type Windows MetaFile"
                                                         : "preview type TIFF"),
                  std::string::npos)
            << dump;
        // epstool has to find the PostScript at offset 30 with the length of the original page,
        // whichever preview follows it.
        EXPECT_NE(dump.find("doseps: ps=30 " + std::to_string(page.size())), std::string::npos)
            << dump;
    }
}

TEST_F(PreviewTool, FilesWithoutAPreviewOrABoxAreRefused) {
    CommandResult r = Run({"preview", "extract", "page.eps", "x.tif"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("has no preview"), std::string::npos) << r.err;
    dir.Write("nobox.eps", "%!PS-Adobe-3.0 EPSF-3.0\n0 0 moveto\n");
    r = Run({"preview", "add", "nobox.eps", "x.eps"});
    EXPECT_EQ(r.status, 2);
    // The error for a missing bounding box has to name the command that can supply one.
    EXPECT_NE(r.err.find("bbox --fix"), std::string::npos) << r.err;
    r = Run({"sections", "in.pgm"});
    EXPECT_EQ(r.status, 2);
    // In turn: no action after preview, --format given to extract, an unknown format, --size
    // together with --dpi, a single number as --size for info, and a dpi out of range. The first
    // list spells out its type because the loop deduces the element type from it; the braced lists
    // after it have none of their own.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"preview", "page.eps", "x.eps"},
          {"preview", "extract", "--format", "wmf", "page.eps", "x.wmf"},
          {"preview", "add", "--format", "png", "page.eps", "x.eps"},
          {"preview", "add", "--size", "10", "--dpi", "72", "page.eps", "x.eps"},
          {"info", "--size", "10", "page.eps"},
          {"preview", "add", "--dpi", "100000", "page.eps", "x.eps"}}) {
        EXPECT_EQ(Run(args).status, 2) << args[1];
    }
    // The directory still holds just the three inputs, so none of the refused commands created its
    // output.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in.pgm", "nobox.eps", "page.eps"}));
}

// A vector page goes through the renderer; its preview is the page drawn at 72 dpi.
TEST(PreviewToolVector, DrawingIsRenderedIntoItsPreview) {
    if (!Have("/usr/bin/gs")) {
        GTEST_SKIP() << "no gs";
    }
    TempDir dir;
    // The box is 40 x 20 points, so 40 x 20 pixels at 72 dpi. The black square starts at the box's
    // corner (10, 10) and is 20 wide and 20 high: it fills columns 0 to 19 over the full height
    // and leaves the right half white.
    const std::string drawing = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 10 50 30\n"
                                "%%EndComments\n0 setgray 10 10 20 20 rectfill\n%%EOF\n";
    dir.Write("d.eps", drawing);
    ASSERT_EQ(RunCommand({"preview", "add", "d.eps", "p.eps"}, dir.Path()).status, 0);
    EXPECT_EQ(PostScriptOf(dir.Read("p.eps")), drawing);
    const CommandResult r = RunCommand({"convert", "--use-preview", "p.eps", "p.pgm"}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string back = dir.Read("p.pgm");
    const std::vector<uint8_t> levels = PnmSamples(back);
    // Guards the fixed indexes below. They address row 10, at column 5 in the square and at column
    // 30 outside it.
    ASSERT_EQ(levels.size(), 40u * 20u) << back.substr(0, 12);
    EXPECT_EQ(levels[10 * 40 + 5], 0);    // inside the square
    EXPECT_EQ(levels[10 * 40 + 30], 255); // beside it
}

} // namespace
} // namespace PixmoraTest
