// pixmora-eps bbox against gs's own bbox device, and bbox --fix: the two comments set, nothing
// else changed, a DOS EPS file's sections following; convert --page-box tight.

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

bool HaveGs() {
    return access("/usr/bin/gs", X_OK) == 0;
}

const std::string BODY = "0 0 1 setrgbcolor 100 200 moveto 250 260 lineto 4 setlinewidth "
                         "stroke 150 150 20 0 360 arc fill\nshowpage\n%%EOF\n";

// gs's bbox device on the file, its two lines (it reports on standard error).
std::string GsBbox(const TempDir& dir, const std::string& file) {
    const std::string command = "cd '" + dir.Path() +
                                "' && gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox " + file +
                                " 2> gs-bbox.txt > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dir.Read("gs-bbox.txt");
}

// The four numbers of the first %%HiResBoundingBox line of `text`; fewer when it has none.
std::vector<double> HiResValues(const std::string& text) {
    const size_t at = text.find("%%HiResBoundingBox:");
    double v[4];
    if (at == std::string::npos ||
        std::sscanf(text.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &v[0], &v[1], &v[2],
                    &v[3]) != 4) {
        return {};
    }
    return {v[0], v[1], v[2], v[3]};
}

class Bbox : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveGs()) {
            GTEST_SKIP() << "no gs";
        }
    }
    TempDir dir;
};

TEST_F(Bbox, NoBoxAndAWrongBoxGiveGsBboxDevicesBox) {
    const std::string cases[] = {
        "%!PS-Adobe-3.0 EPSF-3.0\n%%EndComments\n" + BODY,                           // no box
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 50 50\n%%EndComments\n" + BODY, // wrong
    };
    for (const std::string& file : cases) {
        dir.Write("in.eps", file);
        const CommandResult r = RunCommand({"bbox", "in.eps"}, dir.Path());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string gs = GsBbox(dir, "in.eps");
        // The whole-point line is gs's; the fine one agrees within a thousandth.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), gs.substr(0, gs.find('\n')));
        const std::vector<double> ours = HiResValues(r.out);
        const std::vector<double> theirs = HiResValues(gs);
        ASSERT_EQ(ours.size(), 4u) << r.out;
        ASSERT_EQ(theirs.size(), 4u) << gs;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(ours[i], theirs[i], 0.0011) << i;
        }

        // --fix: only the comments differ.
        ASSERT_EQ(RunCommand({"bbox", "--fix", "in.eps", "fixed.eps"}, dir.Path()).status, 0);
        const std::string fixed = dir.Read("fixed.eps");
        EXPECT_NE(fixed.find(r.out.substr(0, r.out.find('\n'))), std::string::npos) << fixed;
        EXPECT_NE(fixed.find("%%HiResBoundingBox: "), std::string::npos);
        EXPECT_EQ(fixed.substr(fixed.find("%%EndComments")),
                  file.substr(file.find("%%EndComments")));
        EXPECT_EQ(fixed.find("0 0 50 50"), std::string::npos);
        // The fixed file's box is already tight.
        const CommandResult again = RunCommand({"bbox", "fixed.eps"}, dir.Path());
        EXPECT_EQ(again.out, r.out);
    }
}

TEST_F(Bbox, DosEpsSectionsFollowTheFix) {
    const std::string postScript =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 612 792\n%%EndComments\n" + BODY;
    dir.Write("in.eps", postScript);
    ASSERT_EQ(RunCommand({"preview", "add", "in.eps", "dos.eps"}, dir.Path()).status, 0);
    ASSERT_EQ(RunCommand({"bbox", "--fix", "dos.eps", "fixed.eps"}, dir.Path()).status, 0);
    const std::string before = dir.Read("dos.eps");
    const std::string after = dir.Read("fixed.eps");
    std::string message;
    const auto a = ReadEpsLayout(before, message);
    const auto b = ReadEpsLayout(after, message);
    ASSERT_TRUE(a && b) << message;
    ASSERT_TRUE(b->dos);
    EXPECT_EQ(SectionBytes(after, *b->Find(SectionKind::Tiff)),
              SectionBytes(before, *a->Find(SectionKind::Tiff)));
    const std::string_view fixedPs = SectionBytes(after, b->sections.front());
    EXPECT_EQ(fixedPs.substr(fixedPs.find("%%EndComments")),
              postScript.substr(postScript.find("%%EndComments")));
    // gs's bbox device on the PostScript section alone agrees.
    dir.Write("section.eps", std::string(fixedPs));
    const std::string gs = GsBbox(dir, "section.eps");
    EXPECT_NE(fixedPs.find(gs.substr(0, gs.find('\n'))), std::string::npos) << gs;
    if (access("/usr/bin/epstool", X_OK) == 0) {
        const std::string command = "cd '" + dir.Path() + "' && epstool --dump fixed.eps > d.txt";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_NE(dir.Read("d.txt").find("doseps: ps=30 " + std::to_string(fixedPs.size())),
                  std::string::npos);
    }
}

TEST_F(Bbox, JsonEmptyPagesAndTightConvert) {
    dir.Write("in.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%EndComments\n" + BODY);
    dir.Write("empty.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nshowpage\n");
    CommandResult r = RunCommand({"bbox", "--json", "in.eps", "empty.eps"}, dir.Path());
    EXPECT_EQ(r.status, 2);
    const size_t second = r.out.find('\n') + 1;
    EXPECT_EQ(r.out.find("{\"file\":\"in.eps\",\"result\":1,\"bounding_box\":["), 0u) << r.out;
    EXPECT_NE(r.out.find("\"hires_bounding_box\":["), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(second, 70)
                  .find("{\"file\":\"empty.eps\",\"result\":-9,\"result_name\":\"RESULT_FORMAT\","),
              0u)
        << r.out;

    // The page rendered to its marks: 150 x 110 points or so, not the whole letter page.
    r = RunCommand({"convert", "--page-box", "tight", "in.eps", "tight.png"}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    const PngPicture png = ReadPngFile(dir.Read("tight.png"), PNG_FORMAT_RGB);
    ASSERT_TRUE(png.ok);
    EXPECT_NEAR(png.width, 153, 2);
    EXPECT_NEAR(png.height, 133, 2);
}

// A page of one 4 x 2 image placed by `placement`, with no box.
std::string OneImagePage(const std::string& placement) {
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%EndComments\n" + placement +
           "\n4 2 8 [4 0 0 -2 0 2] {currentfile 4 string readhexstring pop} image\n"
           "00ff00ff80808080\nshowpage\n";
}

// The image's corners through its matrix, with no interpreter: fractional places, turns, a
// mirror, a slant, a box below the page's origin (which gs's device clips at zero).
TEST(NativeBbox, ThePlacementOfTheOneImage) {
    struct Case {
        const char* placement;
        const char* box;
        const char* hires;
    };
    const Case cases[] = {
        {"246.96 359.04 translate 118.08 73.92 scale", "246 359 366 433",
         "246.960 359.040 365.040 432.960"},
        {"100 50 translate 90 rotate 40 20 scale", "80 50 100 90", "80.000 50.000 100.000 90.000"},
        {"10.25 20.5 translate -30 15 scale", "-20 20 11 36", "-19.750 20.500 10.250 35.500"},
        {"200 300 translate 30 rotate 40 20 scale", "190 300 235 338",
         "190.000 300.000 234.642 337.321"},
        {"[40 0 10 20 5 5] concat", "5 5 55 25", "5.000 5.000 55.000 25.000"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        dir.Write("in.eps", OneImagePage(c.placement));
        // No renderer to fall back on.
        const CommandResult r = RunCommand({"bbox", "--no-render", "in.eps"}, dir.Path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string("%%BoundingBox: ") + c.box +
                             "\n%%HiResBoundingBox: " + c.hires + "\n");
        const CommandResult json = RunCommand({"bbox", "--json", "in.eps"}, dir.Path());
        EXPECT_NE(json.out.find("\"measured_by\":\"native\""), std::string::npos) << json.out;
    }
    // A page that paints more than its image is the renderer's to measure.
    dir.Write("two.eps", OneImagePage("0 0 moveto 5 5 lineto stroke 10 10 scale"));
    const CommandResult r = RunCommand({"bbox", "--no-render", "--json", "two.eps"}, dir.Path());
    EXPECT_NE(r.out.find("\"result_name\":\"RESULT_RENDERER_DISABLED\""), std::string::npos)
        << r.out;
}

// The writers' raster files against gs's bbox device: the same whole points where gs's marks
// fall within its noise of the image's edges, the HiRes line within a hundredth.
TEST_F(Bbox, NativeBoxAgreesWithGsOnWritersFiles) {
    const std::string placements[] = {
        "246.96 359.04 translate 118.08 73.92 scale",
        "100 50 translate 90 rotate 40 20 scale",
        "0 0 translate 123 77 scale",
    };
    for (const std::string& placement : placements) {
        SCOPED_TRACE(placement);
        dir.Write("in.eps", OneImagePage(placement));
        const CommandResult r = RunCommand({"bbox", "in.eps"}, dir.Path());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string gs = GsBbox(dir, "in.eps");
        const std::vector<double> ours = HiResValues(r.out);
        const std::vector<double> theirs = HiResValues(gs);
        ASSERT_EQ(ours.size(), 4u) << r.out;
        ASSERT_EQ(theirs.size(), 4u) << gs;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(ours[i], theirs[i], 0.01) << i;
        }
    }
}

// Every page of a file of several, as gs's bbox device reports them, an empty page included; the
// empty page the pass's own showpage adds is not one of them.
TEST_F(Bbox, EveryPageOfAFileOfSeveral) {
    dir.Write("multi.ps", "%!PS-Adobe-3.0\n%%Pages: 3\n%%Page: 1 1\n10 10 moveto 50 60 lineto "
                          "stroke showpage\n%%Page: 2 2\nshowpage\n%%Page: 3 3\n100 100 20 30 "
                          "rectfill showpage\n%%EOF\n");
    const CommandResult r = RunCommand({"bbox", "multi.ps"}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string gs = GsBbox(dir, "multi.ps");
    std::vector<std::string> ours;
    std::vector<std::string> theirs;
    for (const auto& [text, lines] : {std::pair{r.out, &ours}, std::pair{gs, &theirs}}) {
        for (size_t at = text.find("%%BoundingBox: "); at != std::string::npos;
             at = text.find("%%BoundingBox: ", at + 1)) {
            lines->push_back(text.substr(at, text.find('\n', at) - at));
        }
    }
    // gs prints "0 0 0 0" for the empty page.
    ASSERT_EQ(theirs.size(), 3u) << gs;
    theirs.erase(theirs.begin() + 1);
    EXPECT_EQ(ours, theirs) << r.out;
    EXPECT_NE(r.out.find("%%Page: 2\n(the page paints nothing)\n%%Page: 3\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("%%Page: 4"), std::string::npos) << r.out;
    const CommandResult json = RunCommand({"bbox", "--json", "multi.ps"}, dir.Path());
    EXPECT_NE(json.out.find(R"({"bounding_box":null,"hires_bounding_box":null})"),
              std::string::npos)
        << json.out;
}

TEST(BboxUsage, MisplacedOptionsAreRefused) {
    TempDir dir;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"bbox"},
                                                 {"bbox", "--fix", "a.eps"},
                                                 {"bbox", "--fix", "--json", "a.eps", "b.eps"},
                                                 {"info", "--fix", "a.eps"},
                                                 {"info", "--page-box", "tight", "a.eps"}}) {
        EXPECT_EQ(RunCommand(args, dir.Path()).status, 2) << args.size();
    }
}

} // namespace
} // namespace PixmoraTest
