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

// ASCII85 text of `bytes`, lines of 72, with its end mark.
std::string Ascii85(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const size_t n = std::min<size_t>(4, bytes.size() - i);
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k) {
            word = word << 8 | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0);
        }
        if (word == 0 && n == 4) {
            out += 'z';
            continue;
        }
        char digits[5];
        for (int k = 4; k >= 0; --k) {
            digits[k] = static_cast<char>('!' + word % 85);
            word /= 85;
        }
        out.append(digits, n + 1);
        if (out.size() % 73 > 66) {
            out += '\n';
        }
    }
    return out + "~>";
}

// A page of one 24 x 16 RGB JPEG image in `box`, placed by `placement`, its data through
// `filters` (after "currentfile"), with the Decode array `decode`.
std::string JpegPage(const std::string& box, const std::string& placement,
                     const std::string& filters, const std::string& decode,
                     const std::string& data) {
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: " + box + "\n%%EndComments\n" + placement +
           "\n/DeviceRGB setcolorspace\n<< /ImageType 1 /Width 24 /Height 16 /BitsPerComponent 8 "
           "/Decode " +
           decode + " /ImageMatrix [24 0 0 -16 0 16] /DataSource currentfile " + filters +
           " >> image\n" + data + "\nshowpage\n%%EOF\n";
}

// A page of JPEG data becomes a PDF holding those bytes as they are (/DCTDecode), drawn where the
// EPS places them: binary or ASCII85 data, turned, in ImageMagick's own files; a Decode array
// other than the default keeps the lossless path.
TEST(PdfOutput, JpegDataPassesThroughUntouched) {
    if (!Have("/usr/bin/pdfimages") || !Have("/usr/bin/pdftoppm") ||
        std::system("convert -version 2>/dev/null | grep -q ImageMagick") != 0) {
        GTEST_SKIP() << "no poppler tools or ImageMagick";
    }
    TempDir dir;
    ASSERT_EQ(Shell(dir, "convert -size 24x16 gradient:red-blue -quality 80 src.jpg"), 0);
    const std::string jpeg = dir.Read("src.jpg");
    ASSERT_GT(jpeg.size(), 100u);
    const std::string decode = "[0 1 0 1 0 1]";
    struct Case {
        const char* name;
        std::string eps;
        bool passes;
        int width; // of the page, in points
        int height;
    } cases[] = {
        {"binary", JpegPage("0 0 24 16", "24 16 scale", "/DCTDecode filter", decode, jpeg), true,
         24, 16},
        {"ascii85",
         JpegPage("0 0 24 16", "24 16 scale", "/ASCII85Decode filter /DCTDecode filter", decode,
                  Ascii85(jpeg)),
         true, 24, 16},
        {"turned",
         JpegPage("10 20 26 44", "26 20 translate 90 rotate 24 16 scale", "/DCTDecode filter",
                  decode, jpeg),
         true, 16, 24},
        {"inverted",
         JpegPage("0 0 24 16", "24 16 scale", "/DCTDecode filter", "[1 0 1 0 1 0]", jpeg), false,
         24, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("page.eps", c.eps);
        const CommandResult r =
            RunCommand({"convert", "--no-render", "page.eps", "page.pdf"}, dir.Path());
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(Shell(dir, "pdfimages -list page.pdf > list.txt"), 0);
        const std::string list = dir.Read("list.txt");
        EXPECT_EQ(list.find("  jpeg  ") != std::string::npos, c.passes) << list;
        if (c.passes) {
            ASSERT_EQ(Shell(dir, "rm -f img-* && pdfimages -j page.pdf img"), 0);
            EXPECT_EQ(dir.Read("img-000.jpg"), jpeg);
        }
        // The page is the box, the picture on it as the EPS reads natively: drawn ten times
        // larger, at the centre of every pixel's square.
        ASSERT_EQ(Shell(dir, "pdftoppm -r 720 -png -singlefile page.pdf shown"), 0);
        ASSERT_EQ(RunCommand({"convert", "page.eps", "native.png"}, dir.Path()).status, 0);
        const PngPicture shown = ReadPngFile(dir.Read("shown.png"), PNG_FORMAT_RGB);
        const PngPicture native = ReadPngFile(dir.Read("native.png"), PNG_FORMAT_RGB);
        ASSERT_TRUE(shown.ok && native.ok);
        ASSERT_EQ(shown.width, static_cast<uint32_t>(c.width * 10));
        ASSERT_EQ(shown.height, static_cast<uint32_t>(c.height * 10));
        ASSERT_EQ(native.width * native.height, static_cast<uint32_t>(c.width * c.height));
        int worst = 0;
        for (uint32_t y = 0; y < native.height; ++y) {
            for (uint32_t x = 0; x < native.width; ++x) {
                for (size_t k = 0; k < 3; ++k) {
                    const size_t at = ((y * 10 + 5) * shown.width + x * 10 + 5) * 3 + k;
                    worst =
                        std::max(worst, std::abs(shown.pixels[at] -
                                                 native.pixels[(y * native.width + x) * 3 + k]));
                }
            }
        }
        EXPECT_LE(worst, c.passes ? 6 : 0) << "(two JPEG decoders' rounding)";
    }

    // ImageMagick's own JPEG EPS files: the JPEG stream the file holds, byte for byte.
    for (const char* writer : {"eps2", "eps3"}) {
        SCOPED_TRACE(writer);
        ASSERT_EQ(Shell(dir, std::string("convert src.jpg -compress jpeg ") + writer + ":im.eps"),
                  0);
        ASSERT_EQ(RunCommand({"convert", "--no-render", "im.eps", "im.pdf"}, dir.Path()).status, 0);
        ASSERT_EQ(Shell(dir, "rm -f img-* && pdfimages -j im.pdf img"), 0);
        const std::string passed = dir.Read("img-000.jpg");
        const std::string eps = dir.Read("im.eps");
        ASSERT_GT(passed.size(), 100u);
        EXPECT_EQ(passed.substr(0, 2), "\xFF\xD8");
        EXPECT_NE(eps.find(passed), std::string::npos);
    }
}

} // namespace
} // namespace PixmoraTest
