// convert to PDF: a raster page becomes its image, losslessly, with no interpreter (read back by
// poppler's pdfimages and pdftoppm); a vector page goes through gs's pdfwrite, cropped to the
// box, and renders as gs renders the EPS.

#include "CommandRunner.h"
#include "ImageFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace PixmoraTest {
namespace {

bool Have(const char* tool) {
    return access(tool, X_OK) == 0;
}

int Shell(const TempDir& dir, const std::string& command) {
    const std::string line = "cd '" + dir.Path() + "' && " + command + " 2> shell.err";
    return std::system(line.c_str());
}

// A picture whose colours differ from pixel to pixel.
std::string Ppm(int width, int height) {
    std::vector<uint8_t> samples;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            samples.push_back(static_cast<uint8_t>(x * 13 + y));
            samples.push_back(static_cast<uint8_t>(y * 29 + 7));
            samples.push_back(static_cast<uint8_t>((x ^ y) * 17));
        }
    }
    return Pnm("P6", width, height, 255, samples);
}

TEST(PdfOutput, RasterPageIsItsImageLosslesslyWithoutTheRenderer) {
    if (!Have("/usr/bin/pdfimages") || !Have("/usr/bin/pdftoppm")) {
        GTEST_SKIP() << "no poppler tools";
    }
    TempDir dir;
    struct Case {
        const char* name;
        std::string source;
        std::vector<std::string> writer; // options of the EPS written from it
        uint32_t format;                 // libpng's for the kind of picture
        int channels;
    } cases[] = {
        {"grey.pgm", Pgm(13, 7, Gradient(13, 7)), {"--dpi", "72"}, PNG_FORMAT_GRAY, 1},
        {"colour.ppm", Ppm(11, 6), {"--dpi", "72", "--color"}, PNG_FORMAT_RGB, 3},
        {"flate.ppm",
         Ppm(9, 5),
         {"--dpi", "72", "--color", "--compress", "flate"},
         PNG_FORMAT_RGB,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write(c.name, c.source);
        std::vector<std::string> args = {"convert", c.name, "page.eps"};
        args.insert(args.end(), c.writer.begin(), c.writer.end());
        ASSERT_EQ(RunCommand(args, dir.Path()).status, 0);
        // No interpreter: rendering off changes nothing.
        const CommandResult r =
            RunCommand({"convert", "--no-render", "page.eps", "page.pdf"}, dir.Path());
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(Shell(dir, "pdfimages -list page.pdf > list.txt"), 0);
        const std::string list = dir.Read("list.txt");
        EXPECT_NE(list.find(c.channels == 1 ? "gray    1   8" : "rgb     3   8"), std::string::npos)
            << list;
        // The image itself is the source's pixels.
        ASSERT_EQ(Shell(dir, "pdfimages -png page.pdf img"), 0);
        const std::vector<uint8_t> source = PnmSamples(c.source);
        const PngPicture image = ReadPngFile(dir.Read("img-000.png"), c.format);
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image.pixels, source);
        // So is the page, drawn ten times larger, at the centre of every pixel's square.
        ASSERT_EQ(Shell(dir, "pdftoppm -r 720 -png -singlefile page.pdf shown"), 0);
        const PngPicture shown = ReadPngFile(dir.Read("shown.png"), c.format);
        ASSERT_TRUE(shown.ok);
        ASSERT_EQ(shown.width, image.width * 10);
        std::vector<uint8_t> centres;
        for (uint32_t y = 0; y < image.height; ++y) {
            for (uint32_t x = 0; x < image.width; ++x) {
                const size_t at = ((y * 10 + 5) * shown.width + x * 10 + 5) * c.channels;
                centres.insert(centres.end(), shown.pixels.begin() + at,
                               shown.pixels.begin() + at + c.channels);
            }
        }
        EXPECT_EQ(centres, source);
    }
}

TEST(PdfOutput, BilevelAndPictureInputs) {
    if (!Have("/usr/bin/pdfimages")) {
        GTEST_SKIP() << "no poppler tools";
    }
    TempDir dir;
    // A PBM: bits 1 black, written as DeviceGray 1-bit where 1 is white.
    dir.Write("b.pbm", Pnm("P4", 10, 2, 0, {0xA5, 0x40, 0x0F, 0xC0}));
    ASSERT_EQ(RunCommand({"convert", "b.pbm", "b.pdf"}, dir.Path()).status, 0);
    ASSERT_EQ(Shell(dir, "pdfimages -list b.pdf > list.txt && pdfimages -png b.pdf img"), 0);
    EXPECT_NE(dir.Read("list.txt").find("gray    1   1"), std::string::npos)
        << dir.Read("list.txt");
    const PngPicture image = ReadPngFile(dir.Read("img-000.png"), PNG_FORMAT_GRAY);
    ASSERT_TRUE(image.ok);
    const std::vector<uint8_t> expected = {0,   255, 0,   255, 255, 0, 255, 0, 255, 0,
                                           255, 255, 255, 255, 0,   0, 0,   0, 0,   0};
    EXPECT_EQ(image.pixels, expected);
}

TEST(PdfOutput, VectorPageMatchesGsRenderingOfTheEps) {
    if (!Have("/usr/bin/gs") || !Have("/usr/bin/pdftoppm")) {
        GTEST_SKIP() << "no gs or pdftoppm";
    }
    TempDir dir;
    dir.Write("v.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 100 100 160 140\n%%EndComments\n"
                       "0 0 1 setrgbcolor 100 100 30 20 rectfill 1 0 0 setrgbcolor 130 120 30 "
                       "20 rectfill\n%%EOF\n");
    const CommandResult r = RunCommand({"convert", "v.eps", "v.pdf"}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(Shell(dir, "pdftoppm -r 72 -singlefile v.pdf ours"), 0);
    ASSERT_EQ(Shell(dir, "gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -sDEVICE=ppmraw "
                         "-sOutputFile=gs.ppm v.eps"),
              0);
    // gs's file has a comment line: both go through our reader.
    ASSERT_EQ(RunCommand({"convert", "gs.ppm", "gs.png"}, dir.Path()).status, 0);
    ASSERT_EQ(RunCommand({"convert", "ours.ppm", "ours.png"}, dir.Path()).status, 0);
    const PngPicture ours = ReadPngFile(dir.Read("ours.png"), PNG_FORMAT_RGB);
    const PngPicture theirs = ReadPngFile(dir.Read("gs.png"), PNG_FORMAT_RGB);
    ASSERT_TRUE(ours.ok && theirs.ok);
    EXPECT_EQ(ours.width, 60u);
    EXPECT_EQ(ours.height, 40u);
    EXPECT_EQ(ours.pixels, theirs.pixels);
    // The batch writes the same.
    ASSERT_EQ(RunCommand({"convert", "v.eps", "-o", "out", "--to", "pdf"}, dir.Path()).status, 0);
    EXPECT_EQ(dir.Read("out/v.pdf").substr(0, 5), "%PDF-");
}

} // namespace
} // namespace PixmoraTest
