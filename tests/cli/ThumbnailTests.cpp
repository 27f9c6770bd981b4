// thumbnail: the picture fitted into SIZE x SIZE as PNG, through a DOS EPS file's preview without
// an interpreter, a raster EPS natively, and a vector page rendered at the size asked for.

#include "CommandRunner.h"
#include "ImageFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace PixmoraTest {
namespace {

class Thumbnail : public ::testing::Test {
protected:
    PngPicture Thumb(const std::vector<std::string>& args) {
        const CommandResult r = RunCommand(args, dir.Path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return ReadPngFile(dir.Read("t.png"), PNG_FORMAT_RGB);
    }
    TempDir dir;
};

TEST_F(Thumbnail, FitsThePictureIntoTheSize) {
    struct Case {
        int width, height, size;
        uint32_t thumbWidth, thumbHeight;
    } cases[] = {
        {300, 150, 64, 64, 32},
        {150, 300, 64, 32, 64},
        {40, 20, 256, 40, 20}, // never enlarged
        {1000, 3, 100, 100, 1},
    };
    for (const Case& c : cases) {
        dir.Write("in.pgm", Pgm(c.width, c.height, Gradient(c.width, c.height)));
        ASSERT_EQ(RunCommand({"convert", "in.pgm", "in.eps"}, dir.Path()).status, 0);
        const PngPicture p =
            Thumb({"thumbnail", "-s", std::to_string(c.size), "--no-render", "in.eps", "t.png"});
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.width, c.thumbWidth) << c.width << "x" << c.height;
        EXPECT_EQ(p.height, c.thumbHeight) << c.width << "x" << c.height;
    }
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in.eps", "in.pgm", "t.png"}));
}

// Each thumbnail pixel is the mean of those it covers: a 2 x 2 checkerboard of 0 and 255 halves
// to one mid-grey pixel.
TEST_F(Thumbnail, AveragesThePixelsItCovers) {
    dir.Write("in.pgm", Pgm(2, 2, {0, 255, 255, 0}));
    const PngPicture p = Thumb({"thumbnail", "-s", "1", "in.pgm", "t.png"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.pixels, (std::vector<uint8_t>{128, 128, 128}));
}

TEST_F(Thumbnail, DosEpsThroughItsPreviewWithoutAnInterpreter) {
    const std::string fixture =
        std::string(PIXMORA_SOURCE_DIR) + "/tests/data/siblings/picture-tiff24.eps";
    const PngPicture p = Thumb({"thumbnail", "--no-render", "-s", "50", fixture, "t.png"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width, 50u);
    EXPECT_EQ(p.height, 25u);
}

TEST_F(Thumbnail, VectorPageRenderedAtTheSize) {
    if (access("/usr/bin/gs", X_OK) != 0) {
        GTEST_SKIP() << "gs is not installed";
    }
    dir.Write("v.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 400 200\n"
                       "0 0 moveto 400 200 lineto 20 setlinewidth stroke showpage\n");
    const PngPicture p = Thumb({"thumbnail", "-s", "100", "v.eps", "t.png"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width, 100u);
    EXPECT_EQ(p.height, 50u);
}

// A page of one image the native reader declines (for its usertime), whose samples are finer
// than the box at 72 dpi: sized by its box, the thumbnail is as large as asked.
TEST_F(Thumbnail, AOneImagePageFillsTheSizeWhateverItsSamples) {
    if (access("/usr/bin/gs", X_OK) != 0) {
        GTEST_SKIP() << "gs is not installed";
    }
    std::string hex;
    for (int i = 0; i < 40 * 20; ++i) {
        hex += i % 3 == 0 ? "ff" : "20";
    }
    dir.Write("one.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 10\n%%EndComments\n"
                         "gsave 20 10 scale usertime pop 40 20 8 [40 0 0 -20 0 20] {<" +
                             hex + ">} image grestore\nshowpage\n");
    const PngPicture p = Thumb({"thumbnail", "-s", "40", "one.eps", "t.png"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width, 40u);
    EXPECT_EQ(p.height, 20u);
}

TEST_F(Thumbnail, FailuresLeaveNoFile) {
    dir.Write("junk.eps", "junk");
    const CommandResult r = RunCommand({"thumbnail", "junk.eps", "t.png"}, dir.Path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"junk.eps"}));
}

} // namespace
} // namespace PixmoraTest
