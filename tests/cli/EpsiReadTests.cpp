// EPSI previews read by the EPS codec when the preview is asked for: every depth, with no
// renderer, and the file's default description and load unchanged.

#include "CommandRunner.h"
#include "ImageFiles.h"

#include "container/EpsSections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PixmoraTest {
namespace {

// A drawing (which needs the renderer) with a 3 x 2 preview of `depth` bits.
std::string EpsiFile(int depth, const std::string& rows) {
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 30 20\n%%EndComments\n"
           "%%BeginPreview: 3 2 " +
           std::to_string(depth) + " 2\n" + rows +
           "%%EndPreview\n%%BeginProlog\n%%EndProlog\n0 0 moveto 30 20 lineto stroke\n%%EOF\n";
}

// `file` of `dir` described and loaded from its 3 x 2 EPSI preview, with no renderer: `grey`.
void ExpectPreviewRead(const TempDir& dir, const std::string& file,
                       const std::vector<uint8_t>& grey) {
    CommandResult r =
        RunCommand({"info", "--json", "--use-preview", "--no-render", file}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(R"("codec":"EPS","Format":66,"Width":3,"Height":2,"BitsPerPixel":8)"),
              std::string::npos)
        << r.out;
    r = RunCommand({"convert", "--use-preview", "--no-render", file, "read.pgm"}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.Read("read.pgm"), Pgm(3, 2, grey));
}

TEST(EpsiRead, EveryDepthLoadsWithNoRenderer) {
    struct Case {
        int depth;
        const char* rows;
        std::vector<uint8_t> grey;
    } cases[] = {
        {1, "% A0\n% 40\n", {0, 255, 0, 255, 0, 255}},
        {2, "% 1B\n% E4\n", {255, 170, 85, 0, 85, 170}},
        {4, "% 0F80\n% 3C00\n", {255, 0, 119, 204, 51, 255}},
        {8, "% 00FF80\n% 102030\n", {255, 0, 127, 239, 223, 207}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        dir.Write("p.eps", EpsiFile(c.depth, c.rows));
        ExpectPreviewRead(dir, "p.eps", c.grey);
    }
}

TEST(EpsiRead, WithoutTheOptionTheFileIsWhatItWas) {
    TempDir dir;
    // A raster EPS with a preview of other pixels: without the option, its own samples.
    dir.Write("in.pgm", Pgm(3, 2, {1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(RunCommand({"convert", "in.pgm", "r.eps", "--compress", "none"}, dir.Path()).status,
              0);
    const std::string raster = dir.Read("r.eps");
    ASSERT_EQ(RunCommand({"preview", "add", "--format", "epsi", "--size", "6", "r.eps", "e.eps"},
                         dir.Path())
                  .status,
              0);
    CommandResult r = RunCommand({"info", "--json", "e.eps"}, dir.Path());
    CommandResult before = RunCommand({"info", "--json", "r.eps"}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The description and the comments are the same; only the previews differ.
    const auto described = [](const std::string& out) {
        return out.substr(out.find("\"codec\""), out.find("\"previews\"") - out.find("\"codec\""));
    };
    EXPECT_EQ(described(r.out), described(before.out));
    r = RunCommand({"convert", "e.eps", "e.pgm"}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.Read("e.pgm"), Pgm(3, 2, {1, 2, 3, 4, 5, 6}));
    // With it, the preview's 6 x 3 (the default file's box is 2 x 1 points).
    r = RunCommand({"info", "--use-preview", "e.eps"}, dir.Path());
    EXPECT_NE(r.out.find("6 x 3, 8 bits, format 66"), std::string::npos) << r.out;

    // A vector page without the option still needs the renderer.
    dir.Write("v.eps", EpsiFile(8, "% 00FF80\n% 102030\n"));
    r = RunCommand({"convert", "--no-render", "v.eps", "v.pgm"}, dir.Path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("RESULT_RENDERER_DISABLED"), std::string::npos) << r.err;
}

// A DOS EPS file of `postScript` alone, its header's PostScript length `psLength` (the section's
// own when 0), `after` following the section.
std::string DosEps(const std::string& postScript, uint32_t psLength = 0,
                   const std::string& after = {}) {
    const std::optional<std::string> file =
        Pixmora::Kernel::Codecs::Container::AssembleDosEps(postScript, {}, {});
    std::string bytes = file.value_or(std::string());
    if (psLength != 0) {
        for (int i = 0; i < 4; ++i) {
            bytes[8 + i] = static_cast<char>(psLength >> (8 * i) & 0xFF);
        }
    }
    return bytes + after;
}

// A DOS EPS file with no TIFF or WMF preview whose PostScript holds an EPSI preview: read from
// that preview with the option, as the plain file is; described as before without it; only the
// section is read; a TIFF preview still comes first.
TEST(EpsiRead, InsideADosEpsFileWithoutBinaryPreview) {
    TempDir dir;
    const std::string plain = EpsiFile(8, "% 00FF80\n% 102030\n");
    dir.Write("plain.eps", plain);
    dir.Write("dos.eps", DosEps(plain));
    ExpectPreviewRead(dir, "dos.eps", {255, 0, 127, 239, 223, 207});

    // Without the option: the PostScript, which needs the renderer.
    CommandResult r = RunCommand({"info", "--json", "dos.eps"}, dir.Path());
    EXPECT_EQ(r.out.find("\"Format\":66"), std::string::npos) << r.out;
    r = RunCommand({"convert", "--no-render", "dos.eps", "x.pgm"}, dir.Path());
    EXPECT_NE(r.err.find("RESULT_RENDERER_DISABLED"), std::string::npos) << r.err;

    // A section that ends inside the preview, the rest after it: no preview to read.
    const size_t cut = plain.find("% 102030");
    dir.Write("cut.eps", DosEps(plain, static_cast<uint32_t>(cut), plain.substr(cut)));
    r = RunCommand({"info", "--json", "--use-preview", "--no-render", "cut.eps"}, dir.Path());
    EXPECT_EQ(r.out.find("\"Format\":66"), std::string::npos) << r.out;

    // A TIFF preview is the preview, as before.
    dir.Write("in.pgm", Pgm(3, 2, {1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(RunCommand({"convert", "in.pgm", "r.eps", "--compress", "none"}, dir.Path()).status,
              0);
    ASSERT_EQ(RunCommand({"preview", "add", "r.eps", "t.eps"}, dir.Path()).status, 0);
    const std::string withTiff = dir.Read("t.eps");
    std::string message;
    const auto layout = Pixmora::Kernel::Codecs::Container::ReadEpsLayout(withTiff, message);
    ASSERT_TRUE(layout) << message;
    const auto* tiff = layout->Find(Pixmora::Kernel::Codecs::Container::SectionKind::Tiff);
    ASSERT_NE(tiff, nullptr);
    dir.Write("both.eps",
              Pixmora::Kernel::Codecs::Container::AssembleDosEps(
                  plain, {}, Pixmora::Kernel::Codecs::Container::SectionBytes(withTiff, *tiff))
                  .value_or(std::string()));
    r = RunCommand({"info", "--json", "--use-preview", "--no-render", "both.eps"}, dir.Path());
    EXPECT_EQ(r.out.find("\"Format\":66"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"codec\":\"EPS\""), std::string::npos) << r.out;
}

TEST(EpsiRead, DamagedPreviewFallsBackToThePostScript) {
    TempDir dir;
    // The data ends early: described as the file itself, which needs the renderer.
    dir.Write("bad.eps", EpsiFile(8, "% 00FF80\n"));
    const CommandResult r =
        RunCommand({"convert", "--use-preview", "--no-render", "bad.eps", "x.pgm"}, dir.Path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("RESULT_RENDERER_DISABLED"), std::string::npos) << r.err;
}

// A preview of some 640 KB of text, read in many pieces, and its end split between them.
TEST(EpsiRead, LargePreviewReadsWhole) {
    TempDir dir;
    dir.Write("in.pgm", Pgm(40, 30, Gradient(40, 30)));
    ASSERT_EQ(RunCommand({"convert", "in.pgm", "r.eps", "--dpi", "72"}, dir.Path()).status, 0);
    const CommandResult add = RunCommand(
        {"preview", "add", "--format", "epsi", "--size", "640", "r.eps", "e.eps"}, dir.Path());
    ASSERT_EQ(add.status, 0) << add.err;
    ASSERT_GT(dir.Read("e.eps").size(), 600000u);
    const CommandResult r =
        RunCommand({"convert", "--use-preview", "--no-render", "e.eps", "e.pgm"}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string back = dir.Read("e.pgm");
    EXPECT_EQ(back.substr(0, 15), "P5\n640 480\n255\n");
    // Each source pixel became a 16 x 16 block.
    const std::vector<uint8_t> levels = PnmSamples(back);
    const std::vector<uint8_t> source = Gradient(40, 30);
    ASSERT_EQ(levels.size(), 640u * 480u);
    EXPECT_EQ(levels[(29 * 16 + 15) * 640 + 39 * 16 + 15], source[29 * 40 + 39]);
    EXPECT_EQ(levels[(7 * 16) * 640 + 3 * 16], source[7 * 40 + 3]);
}

} // namespace
} // namespace PixmoraTest
