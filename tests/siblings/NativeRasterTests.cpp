// The PostScript codec's native path on the files raster writers make: each test draws a picture
// of known pixels, has a writer (netpbm's pnmtops, libtiff's tiff2ps, Pillow, ImageMagick,
// poppler's pdftops of GraphicsMagick's PDF) turn it
// into EPS, and loads that with the renderer out of reach (PATH without gs), so that a file the
// native path did not take fails. The pixels must equal the picture's exactly, turned as the
// writer placed it; DCT data is lossy, so those pixels are held to what libjpeg (through Pillow)
// decodes from the same stream. Writers that are missing skip.

#include "SiblingTestSupport.h"
#include "tests/support/TempDir.h"

#include "siblings/pdf/NativeRaster.h"
#include "siblings/pdf/PdfCodec.h"
#include "siblings/pdf/page/DscComments.h"
#include "support/StreamReader.h"

#include <gtest/gtest.h>

namespace Pixmora::Kernel::Testing {
namespace {

using Codecs::PdfCodec;

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    int channels = 3;
    std::vector<uint8_t> samples;
    std::array<uint8_t, 3> At(int32_t x, int32_t y) const {
        const uint8_t* p = samples.data() + (static_cast<size_t>(y) * width + x) * channels;
        return channels == 3 ? std::array<uint8_t, 3>{p[0], p[1], p[2]}
                             : std::array<uint8_t, 3>{p[0], p[0], p[0]};
    }
};

// A landscape picture whose every pixel differs from its neighbours; grey samples keep to the
// `levels` values that `levels`-level writers hold exactly.
Picture MakePicture(int channels, int levels, bool large) {
    Picture p{large ? 300 : 23, large ? 200 : 17, channels, {}};
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            if (channels == 3 && levels < 256) {
                // Few colours: the writers make a palette of them.
                for (int k = 0; k < 3; ++k) {
                    const int level = (x + (k + 1) * y) % levels;
                    p.samples.push_back(static_cast<uint8_t>(level * 255 / (levels - 1)));
                }
            } else if (channels == 3) {
                p.samples.push_back(static_cast<uint8_t>(x * 11 + y * 3));
                p.samples.push_back(static_cast<uint8_t>(y * 15 + x));
                p.samples.push_back(static_cast<uint8_t>((x * y * 7) ^ 0x5A));
            } else {
                const int level = (x * 5 + y * 3) % levels;
                p.samples.push_back(static_cast<uint8_t>(level * 255 / (levels - 1)));
            }
        }
    }
    return p;
}

enum class Writer { Netpbm, Tiff, Pillow, ImageMagick, GraphicsMagick, Poppler, PhotoshopStyle };

struct WriterCase {
    const char* what;
    Writer writer;
    std::string command; // {in} and {out} stand for the picture and the EPS file
    int channels;
    int levels;
    bool turned; // pnmtops turns a landscape picture to portrait, counter-clockwise
    bool native;
    bool exact;
    const char* compression;
    bool large = false; // a picture the writer paints in bands of rows
    // A picture of few colours loads with the writer's palette; level-1 packets give colours.
    bool palette = true;
};

void PrintTo(const WriterCase& c, std::ostream* os) {
    *os << c.what;
}

const WriterCase kWriterCases[] = {
    {"pnmtops", Writer::Netpbm, "pnmtops {in}", 3, 256, true, true, true, "None"},
    {"pnmtops -noturn", Writer::Netpbm, "pnmtops -noturn {in}", 3, 256, false, true, true, "None"},
    {"pnmtops -turn", Writer::Netpbm, "pnmtops -turn {in}", 3, 256, true, true, true, "None"},
    {"pnmtops -dpi=300", Writer::Netpbm, "pnmtops -dpi=300 {in}", 3, 256, true, true, true, "None"},
    {"pnmtops -psfilter -flate", Writer::Netpbm, "pnmtops -psfilter -flate {in}", 3, 256, true,
     true, true, "Flate"},
    {"pnmtops -psfilter -ascii85", Writer::Netpbm, "pnmtops -psfilter -ascii85 {in}", 3, 256, true,
     true, true, "ASCII85"},
    {"pnmtops grey", Writer::Netpbm, "pnmtops {in}", 1, 256, true, true, true, "None"},
    {"pnmtops -bitspersample=1", Writer::Netpbm, "pnmtops -bitspersample=1 {in}", 1, 2, true, true,
     true, "None"},
    {"pnmtops -bitspersample=2", Writer::Netpbm, "pnmtops -bitspersample=2 {in}", 1, 4, true, true,
     true, "None"},
    {"pnmtops -bitspersample=4", Writer::Netpbm, "pnmtops -bitspersample=4 {in}", 1, 16, true, true,
     true, "None"},
    {"pnmtops -bitspersample=12", Writer::Netpbm,
     "pnmtops -level=2 -psfilter -bitspersample=12 {in}", 1, 256, true, true, true, "None"},
    {"pnmtops -rle", Writer::Netpbm, "pnmtops -rle {in}", 3, 256, true, true, true, "RunLength"},
    {"pnmtops -rle grey", Writer::Netpbm, "pnmtops -rle {in}", 1, 256, true, true, true,
     "RunLength"},
    {"tiff2ps -1", Writer::Tiff, "tiff2ps -1 -e {in}", 3, 256, false, true, true, "None"},
    {"tiff2ps -2", Writer::Tiff, "tiff2ps -2 -e {in}", 3, 256, false, true, true, "ASCII85"},
    {"tiff2ps -3", Writer::Tiff, "tiff2ps -3 -e {in}", 3, 256, false, true, true, "ASCII85"},
    {"tiff2ps -2 in bands", Writer::Tiff, "tiff2ps -2 -e {in}", 3, 256, false, true, true,
     "ASCII85", true},
    {"tiff2ps -3 in bands", Writer::Tiff, "tiff2ps -3 -e {in}", 3, 256, false, true, true,
     "ASCII85", true},
    {"tiff2ps -2 grey", Writer::Tiff, "tiff2ps -2 -e {in}", 1, 256, false, true, true, "ASCII85"},
    {"Pillow L", Writer::Pillow, "L", 1, 256, false, true, true, "None"},
    {"Pillow RGB", Writer::Pillow, "RGB", 3, 256, false, true, true, "None"},
    {"ImageMagick eps2", Writer::ImageMagick, "eps2 None", 3, 256, false, true, true, "ASCII85"},
    {"ImageMagick eps2 RLE", Writer::ImageMagick, "eps2 RLE", 3, 256, false, true, true,
     "RunLength"},
    {"ImageMagick eps2 LZW", Writer::ImageMagick, "eps2 LZW", 3, 256, false, true, true, "LZW"},
    {"ImageMagick eps2 Zip", Writer::ImageMagick, "eps2 Zip", 3, 256, false, true, true,
     "RunLength"},
    {"ImageMagick eps2 JPEG", Writer::ImageMagick, "eps2 JPEG", 3, 256, false, true, false, "DCT"},
    {"ImageMagick eps3", Writer::ImageMagick, "eps3 None", 3, 256, false, true, true, "ASCII85"},
    {"ImageMagick eps3 RLE", Writer::ImageMagick, "eps3 RLE", 3, 256, false, true, true,
     "RunLength"},
    {"ImageMagick eps3 LZW", Writer::ImageMagick, "eps3 LZW", 3, 256, false, true, true, "LZW"},
    {"ImageMagick eps3 Zip", Writer::ImageMagick, "eps3 Zip", 3, 256, false, true, true, "Flate"},
    {"ImageMagick eps3 JPEG", Writer::ImageMagick, "eps3 JPEG", 3, 256, false, true, false, "DCT"},
    {"ImageMagick eps3 grey", Writer::ImageMagick, "eps3 None", 1, 256, false, true, true,
     "ASCII85"},
    {"ImageMagick eps2 palette", Writer::ImageMagick, "eps2 RLE -type Palette", 3, 5, false, true,
     true, "RunLength"},
    {"ImageMagick eps3 palette", Writer::ImageMagick, "eps3 None -type Palette", 3, 5, false, true,
     true, "ASCII85"},
    {"ImageMagick eps3 palette Zip", Writer::ImageMagick, "eps3 Zip -type Palette", 3, 5, false,
     true, true, "Flate"},
    {"tiff2ps -2 palette", Writer::Tiff, "tiff2ps -2 -e {in}", 3, 5, false, true, true, "ASCII85"},
    // Its prologue, a clip to the page and the skip to its end-of-data line.
    {"pdftops -eps", Writer::Poppler, "pdftops -eps {pdf}", 3, 256, false, true, true, "LZW"},
    // Its level 3 prologue defines CMap resources with the CIDInit procedure set.
    {"pdftops -eps -level3", Writer::Poppler, "pdftops -eps -level3 {pdf}", 3, 256, false, true,
     true, "Flate"},
    {"pdftops -eps -level3 grey", Writer::Poppler, "pdftops -eps -level3 {pdf}", 1, 256, false,
     true, true, "Flate"},
    // Level 1: colour or colour-map packets, each call of the writer's procedure one packet,
    // with RLE a run of one colour (runs go on across rows).
    {"ImageMagick epsf", Writer::ImageMagick, "epsf None", 3, 256, false, true, true, "None"},
    {"ImageMagick epsf RLE", Writer::ImageMagick, "epsf RLE", 3, 256, false, true, true,
     "RunLength"},
    {"ImageMagick epsi", Writer::ImageMagick, "epsi None", 3, 256, false, true, true, "None"},
    {"ImageMagick epsf palette", Writer::ImageMagick, "epsf None -type Palette", 3, 5, false, true,
     true, "None", false, false},
    {"ImageMagick epsf palette RLE", Writer::ImageMagick, "epsf RLE -type Palette", 3, 5, false,
     true, true, "RunLength", false, false},
    {"ImageMagick epsi palette RLE", Writer::ImageMagick, "epsi RLE -type Palette", 3, 5, false,
     true, true, "RunLength", false, false},
    {"ImageMagick epsf grey", Writer::ImageMagick, "epsf None -type Grayscale", 1, 256, false, true,
     true, "None"},
    {"ImageMagick epsf bilevel", Writer::ImageMagick, "epsf None -type Bilevel", 1, 2, false, true,
     true, "None"},
    {"ImageMagick epsf in bands", Writer::ImageMagick, "epsf RLE", 3, 256, false, true, true,
     "RunLength", true},
    // Photoshop's shape (scripts/make-photoshop-style-eps.py): the device's questions, a
    // procedure per channel reading through a filter it makes at its first call, JPEG data
    // through one procedure; inside a DOS EPS file too.
    {"Photoshop-style binary", Writer::PhotoshopStyle, "--encoding binary", 3, 256, false, true,
     true, "None"},
    {"Photoshop-style hex", Writer::PhotoshopStyle, "--encoding hex", 3, 256, false, true, true,
     "None"},
    {"Photoshop-style ASCII85", Writer::PhotoshopStyle, "--encoding ascii85", 3, 256, false, true,
     true, "ASCII85"},
    {"Photoshop-style JPEG", Writer::PhotoshopStyle, "--encoding jpeg", 3, 256, false, true, false,
     "DCT"},
    {"Photoshop-style grey ASCII85", Writer::PhotoshopStyle, "--encoding ascii85", 1, 256, false,
     true, true, "ASCII85"},
    {"Photoshop-style grey JPEG", Writer::PhotoshopStyle, "--encoding jpeg", 1, 256, false, true,
     false, "DCT"},
    {"Photoshop-style large ASCII85", Writer::PhotoshopStyle, "--encoding ascii85", 3, 256, false,
     true, true, "ASCII85", true},
    {"GraphicsMagick eps", Writer::GraphicsMagick, "eps None", 3, 256, false, true, true, "None"},
    {"GraphicsMagick eps RLE", Writer::GraphicsMagick, "eps RLE", 3, 256, false, true, true,
     "RunLength"},
    {"GraphicsMagick eps palette", Writer::GraphicsMagick, "eps RLE", 3, 5, false, true, true,
     "RunLength", false, false},
};

std::string Replace(std::string text, const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        text.replace(at, key.size(), value);
        at += value.size();
    }
    return text;
}

const char* kPython = "/usr/bin/python3";

class WriterTest : public ::testing::TestWithParam<WriterCase> {
protected:
    // Runs the case's writer on `pnm`; false (with the reason) when the writer is missing.
    bool Write(const WriterCase& c, const std::string& pnm, const std::string& eps,
               std::string& missing) {
        std::string command;
        switch (c.writer) {
        case Writer::Netpbm:
            if (!HaveTool("pnmtops")) {
                missing = "pnmtops (Debian: netpbm)";
                return false;
            }
            command = c.command;
            break;
        case Writer::Tiff: {
            if (!HaveTool("tiff2ps") || !HaveTool("pnmtotiff")) {
                missing = "tiff2ps (Debian: libtiff-tools) or pnmtotiff (netpbm)";
                return false;
            }
            const std::string tif = scratch_.File("picture.tif");
            // Uncompressed, as tiff2ps writes its own encoding of the samples; a palette for
            // a picture of few colours.
            const std::string kind = c.levels < 256 ? "" : "-truecolor ";
            if (!RunTool("pnmtotiff " + kind + Quote(pnm) + " > " + Quote(tif) + " 2>/dev/null")) {
                return false;
            }
            command = Replace(c.command, "{in}", Quote(tif));
            break;
        }
        case Writer::Pillow:
            if (!RunTool(std::string(kPython) + " -c 'import PIL' 2>/dev/null")) {
                missing = "Pillow (Debian: python3-pil)";
                return false;
            }
            command = std::string(kPython) +
                      " -c \"import sys; from PIL import Image; "
                      "Image.open(sys.argv[1]).convert('" +
                      c.command + "').save(sys.argv[2], 'EPS')\" {in} {out}";
            break;
        case Writer::Poppler: {
            if (!HaveTool("pdftops") || !HaveTool("gm")) {
                missing = "pdftops (Debian: poppler-utils) or gm (graphicsmagick)";
                return false;
            }
            const std::string pdf = scratch_.File("picture.pdf");
            if (!RunTool("gm convert " + Quote(pnm) + " " + Quote(pdf) + " 2>/dev/null")) {
                return false;
            }
            command = Replace(c.command, "{pdf}", Quote(pdf)) + " {out} 2>/dev/null";
            break;
        }
        case Writer::PhotoshopStyle:
            if (c.compression == std::string("DCT") && !HaveTool("convert")) {
                missing = "convert (Debian: imagemagick), for the JPEG stream";
                return false;
            }
            command = std::string(kPython) + " " + PIXMORA_SOURCE_DIR +
                      "/scripts/make-photoshop-style-eps.py {in} {out} " + c.command;
            break;
        case Writer::ImageMagick:
        case Writer::GraphicsMagick: {
            const bool gm = c.writer == Writer::GraphicsMagick;
            if (gm ? !HaveTool("gm")
                   : !RunTool("convert -version 2>/dev/null | grep -q ImageMagick")) {
                missing = gm ? "gm (Debian: graphicsmagick)" : "ImageMagick (Debian: imagemagick)";
                return false;
            }
            // "FORMAT COMPRESSION [OPTIONS]"
            const size_t space = c.command.find(' ');
            const size_t options = c.command.find(' ', space + 1);
            const std::string compression = c.command.substr(space + 1, options - space - 1);
            const std::string extra =
                options == std::string::npos ? "" : c.command.substr(options) + " ";
            command = std::string(gm ? "gm convert" : "convert") + " {in}" + extra + " -compress " +
                      compression + " " + c.command.substr(0, space) + ":{out}";
            break;
        }
        }
        if (command.find("{out}") == std::string::npos) {
            command += " > {out} 2>/dev/null";
        }
        command = Replace(Replace(command, "{in}", Quote(pnm)), "{out}", Quote(eps));
        EXPECT_TRUE(RunTool(command)) << command;
        return true;
    }

    TempDir scratch_;
};

TEST_P(WriterTest, LoadsTheWritersPictureNatively) {
    const WriterCase& c = GetParam();
    const Picture picture = MakePicture(c.channels, c.levels, c.large);
    const std::string pnm = scratch_.File(c.channels == 3 ? "picture.ppm" : "picture.pgm");
    const std::string eps = scratch_.File("picture.eps");
    WritePnm(pnm, picture.width, picture.height, picture.channels == 3, picture.samples);
    std::string missing;
    if (!Write(c, pnm, eps, missing)) {
        GTEST_SKIP() << missing << " is not installed";
    }
    const std::vector<uint8_t> bytes = ReadBytes(eps);
    ASSERT_FALSE(bytes.empty());

    WindowedFile file(bytes, 0);
    {
        Codecs::StreamReader reader(file.Redirects(), file.Stream());
        Codecs::Siblings::PostScriptFacts facts;
        ASSERT_EQ(Codecs::Siblings::ReadPostScriptFacts(reader, facts), RESULT_SUCCESS);
        Codecs::Siblings::NativeImage native;
        ASSERT_EQ(Codecs::Siblings::ReadNativeImage(reader, facts, native), c.native);
        if (!c.native) {
            return;
        }
    }
    const int32_t width = c.turned ? picture.height : picture.width;
    const int32_t height = c.turned ? picture.width : picture.height;
    PdfCodec codec;
    FILEINFO info;
    ASSERT_EQ(InfoOf(codec, file.Redirects(), file.Stream(), info), RESULT_SUCCESS);
    EXPECT_EQ(info.Width, width);
    EXPECT_EQ(info.Height, height);
    EXPECT_EQ(info.Compression, c.compression);
    if (c.channels == 3 && c.levels < 256 && c.palette) {
        EXPECT_EQ(info.BitsPerPixel, 8); // the writer's palette
    }

    // Without gs on the PATH only the native path can load it.
    ScopedEnv path("PATH", scratch_.Path());
    BitmapHandle bitmap;
    ASSERT_EQ(LoadOf(codec, file.Redirects(), "picture.eps", bitmap, info), RESULT_SUCCESS);
    ASSERT_EQ(bitmap.Width, width);
    ASSERT_EQ(bitmap.Height, height);
    int64_t difference = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Turned counter-clockwise: the picture's last column is the top row.
            const auto want = c.turned ? picture.At(picture.width - 1 - y, x) : picture.At(x, y);
            const auto got = Pixel(bitmap, x, y);
            for (int k = 0; k < 3; ++k) {
                const int d =
                    std::abs(int{got[static_cast<size_t>(k)]} - int{want[static_cast<size_t>(k)]});
                if (c.exact) {
                    ASSERT_EQ(d, 0) << "pixel " << x << "," << y << " channel " << k;
                }
                difference += d;
            }
        }
    }
    // DCT: near the picture on average, and the very pixels libjpeg gives for the same stream.
    EXPECT_LT(difference / (3 * width * height), 12);
    if (std::string(c.compression) == "DCT") {
        const std::string jpeg = scratch_.File("data.jpg");
        const std::string decoded = scratch_.File("data.ppm");
        const uint8_t soi[] = {0xFF, 0xD8, 0xFF};
        const uint8_t eoi[] = {0xFF, 0xD9};
        const auto from = std::search(bytes.begin(), bytes.end(), std::begin(soi), std::end(soi));
        const auto to = std::search(from, bytes.end(), std::begin(eoi), std::end(eoi));
        ASSERT_NE(to, bytes.end());
        WriteBytes(jpeg, std::vector<uint8_t>(from, to + 2));
        ASSERT_TRUE(RunTool(std::string(kPython) +
                            " -c \"import sys; from PIL import Image; "
                            "Image.open(sys.argv[1]).convert('RGB')"
                            ".save(sys.argv[2])\" " +
                            Quote(jpeg) + " " + Quote(decoded)));
        const RgbImage reference = ReadPpm(decoded);
        ASSERT_EQ(reference.width, width);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const auto got = Pixel(bitmap, x, y);
                ASSERT_EQ((std::array<uint8_t, 3>{got[0], got[1], got[2]}), reference.At(x, y))
                    << "pixel " << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterTest, ::testing::ValuesIn(kWriterCases));

// A declined page says why, on the outcome and as this thread's last decline; a native answer
// clears the last one.
TEST(NativeDecline, CarriesItsReason) {
    const std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 2\n%%EndComments\n";
    const auto read = [&](const std::string& body, Codecs::Siblings::NativeImage& native) {
        WindowedFile file(Text(head + body), 0);
        Codecs::StreamReader reader(file.Redirects(), file.Stream());
        Codecs::Siblings::PostScriptFacts facts;
        EXPECT_EQ(Codecs::Siblings::ReadPostScriptFacts(reader, facts), RESULT_SUCCESS);
        return Codecs::Siblings::ReadNativeImage(reader, facts, native);
    };
    Codecs::Siblings::NativeImage declined;
    EXPECT_FALSE(read("0 0 moveto (x) show\n", declined));
    EXPECT_EQ(declined.declineReason, "operator 'show' paints text");
    EXPECT_EQ(Codecs::Siblings::LastNativeDecline(), "operator 'show' paints text");
    Codecs::Siblings::NativeImage native;
    EXPECT_TRUE(read("4 2 scale 4 2 8 [4 0 0 -2 0 2] currentfile /ASCIIHexDecode filter image\n"
                     "0011223344556677>\n",
                     native));
    EXPECT_EQ(Codecs::Siblings::LastNativeDecline(), "");
}

} // namespace
} // namespace Pixmora::Kernel::Testing
