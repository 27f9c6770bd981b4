// CMYK pictures as the renderer shows them: each writer's CMYK EPS file is converted by the
// command without the renderer (PIXMORA_NO_RENDER, so the native path or the EPS codec must take
// it) and by gs itself at one pixel a sample, and every sample must be within 2 of gs's. The
// writers and gs skip cleanly where they are not installed.

#include "tests/cli/CommandRunner.h"
#include "tests/cli/ImageFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace PixmoraTest {
namespace {

constexpr int kWidth = 37;
constexpr int kHeight = 23;

bool Have(const std::string& probe) {
    return std::system(("(" + probe + ") >/dev/null 2>&1").c_str()) == 0;
}

// The samples of a binary PPM; empty when it is not one.
std::string PpmSamples(const std::string& bytes, int& width, int& height) {
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    in >> magic;
    for (int* field : {&width, &height, &maxval}) {
        while (in >> std::ws && in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
        }
        in >> *field;
    }
    if (magic != "P6" || maxval != 255) {
        return {};
    }
    in.get();
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gradients and saturated corners: RGB the writers turn into CMYK by their own rules.
std::string Picture() {
    std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            ppm += static_cast<char>(x * 7);
            ppm += static_cast<char>(y * 11);
            ppm += static_cast<char>((x * y * 3) ^ 0x5A);
        }
    }
    return ppm;
}

// The codec's own raster layout with four components: samples that cover the ink range.
std::string OwnLayout() {
    std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + std::to_string(kWidth) +
                      " " + std::to_string(kHeight) + "\n/picstr " + std::to_string(kWidth * 4) +
                      " string def\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) +
                      " scale\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + " 8 [" +
                      std::to_string(kWidth) + " 0 0 -" + std::to_string(kHeight) + " 0 " +
                      std::to_string(kHeight) +
                      "] {currentfile picstr readhexstring pop} false 4 colorimage\n";
    static const char* digits = "0123456789ABCDEF";
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < 4; ++c) {
                const int v = (x * (c + 3) * 5 + y * (7 - c) * 9) & 255;
                eps += digits[v >> 4];
                eps += digits[v & 15];
            }
        }
        eps += "\n";
    }
    return eps + "showpage\n";
}

struct CmykCase {
    const char* name;
    const char* probe;   // a command that succeeds where the writer is installed
    const char* command; // run in the directory with in.ppm; writes out.eps
};

void PrintTo(const CmykCase& c, std::ostream* os) {
    *os << c.name;
}

const char* kPillow = "/usr/bin/python3 -c 'import PIL'";
const char* kMagick = "convert -version | grep -q ImageMagick";
const char* kTiff = "command -v tiff2ps && convert -version | grep -q ImageMagick";

#define OURS PIXMORA_EPS_COMMAND " convert in.ppm out.eps --cmyk --dpi 72"

const CmykCase kCases[] = {
    {"own layout", "true", nullptr},
    {"ours --cmyk", "true", OURS},
    {"ours --cmyk --compress rle", "true", OURS " --compress rle"},
    {"ours --cmyk --compress flate", "true", OURS " --compress flate"},
    {"ours --cmyk --compress flate --preview tiff", "true",
     OURS " --compress flate --preview tiff"},
    // JPEG data: the native path and gs decode it with the same library.
    {"ours --cmyk --compress dct", "true", OURS " --compress dct"},
    {"ours --cmyk --compress dct --quality 40", "true", OURS " --compress dct --quality 40"},
    {"ours --cmyk --compress dct --binary", "true", OURS " --compress dct --binary"},
    {"ours --cmyk --compress dct --binary --preview tiff", "true",
     OURS " --compress dct --binary --preview tiff"},
    {"ours --color --compress dct (RGB)", "true",
     PIXMORA_EPS_COMMAND " convert in.ppm out.eps --color --dpi 72 --compress dct"},
    {"ours --compress dct (grey)", "true",
     PIXMORA_EPS_COMMAND " convert in.ppm out.eps --dpi 72 --compress dct"},
    {"ImageMagick eps2", kMagick, "convert in.ppm -colorspace CMYK -compress None eps2:out.eps"},
    {"ImageMagick eps2 RLE", kMagick, "convert in.ppm -colorspace CMYK -compress RLE eps2:out.eps"},
    {"ImageMagick eps2 JPEG", kMagick,
     "convert in.ppm -colorspace CMYK -compress JPEG eps2:out.eps"},
    {"ImageMagick eps3 LZW", kMagick, "convert in.ppm -colorspace CMYK -compress LZW eps3:out.eps"},
    {"ImageMagick eps3 Zip", kMagick, "convert in.ppm -colorspace CMYK -compress Zip eps3:out.eps"},
    {"GraphicsMagick eps2", "command -v gm",
     "gm convert in.ppm -colorspace CMYK -compress None eps2:out.eps"},
    {"GraphicsMagick eps2 RLE", "command -v gm",
     "gm convert in.ppm -colorspace CMYK -compress RLE eps2:out.eps"},
    {"Pillow", kPillow,
     "/usr/bin/python3 -c \"from PIL import Image; "
     "Image.open('in.ppm').convert('CMYK').save('out.eps', 'EPS')\""},
    {"tiff2ps -1 of a CMYK TIFF", kTiff,
     "convert in.ppm -colorspace CMYK -compress None c.tif && tiff2ps -1 -e c.tif > out.eps"},
    {"tiff2ps -2 of a CMYK TIFF", kTiff,
     "convert in.ppm -colorspace CMYK -compress None c.tif && tiff2ps -2 -e c.tif > out.eps"},
    {"tiff2ps -3 of a CMYK TIFF", kTiff,
     "convert in.ppm -colorspace CMYK -compress None c.tif && tiff2ps -3 -e c.tif > out.eps"},
};

class CmykAgainstRenderer : public ::testing::TestWithParam<CmykCase> {};

TEST_P(CmykAgainstRenderer, SamplesWithinTwoOfTheRenderers) {
    const CmykCase& c = GetParam();
    if (!Have("command -v gs")) {
        GTEST_SKIP() << "gs (Debian: ghostscript) is not installed";
    }
    if (!Have(c.probe)) {
        GTEST_SKIP() << "the writer is not installed";
    }
    TempDir dir;
    dir.Write("in.ppm", Picture());
    const std::string cd = "cd '" + dir.Path() + "' && ";
    if (c.command == nullptr) {
        dir.Write("out.eps", OwnLayout());
    } else {
        ASSERT_EQ(std::system((cd + c.command + " 2>/dev/null").c_str()), 0) << c.command;
    }
    ASSERT_EQ(std::system((cd + "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -dEPSCrop -r72 "
                                "-o gs.ppm out.eps >/dev/null 2>&1")
                              .c_str()),
              0);
    // Our picture without the renderer: a file that needed it fails here.
    setenv("PIXMORA_NO_RENDER", "1", 1);
    const CommandResult r = RunCommand({"convert", "out.eps", "ours.ppm"}, dir.Path());
    unsetenv("PIXMORA_NO_RENDER");
    ASSERT_EQ(r.status, 0) << r.err;

    int w = 0, h = 0, gw = 0, gh = 0;
    const std::string ours = PpmSamples(dir.Read("ours.ppm"), w, h);
    const std::string theirs = PpmSamples(dir.Read("gs.ppm"), gw, gh);
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    ASSERT_EQ(gw, w);
    ASSERT_EQ(gh, h);
    ASSERT_EQ(ours.size(), theirs.size());
    ASSERT_EQ(ours.size(), size_t(w) * h * 3);
    int worst = 0;
    double total = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const int d = std::abs(int(uint8_t(ours[i])) - int(uint8_t(theirs[i])));
        worst = std::max(worst, d);
        total += d;
    }
    RecordProperty("max", worst);
    RecordProperty("mean", std::to_string(total / double(ours.size())));
    EXPECT_LE(worst, 2) << "mean " << total / double(ours.size());
}

INSTANTIATE_TEST_SUITE_P(Writers, CmykAgainstRenderer, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char ch : std::string(info.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

// A CMYK TIFF (a DOS EPS file's preview, or a file of its own) shows as gs shows the same
// samples, not by libtiff's RGBA rule.
TEST(CmykTiff, ShowsAsTheRendererShowsItsSamples) {
    if (!Have("command -v gs") || !Have(kTiff)) {
        GTEST_SKIP() << "gs, tiff2ps or ImageMagick is not installed";
    }
    TempDir dir;
    dir.Write("in.ppm", Picture());
    const std::string cd = "cd '" + dir.Path() + "' && ";
    ASSERT_EQ(std::system((cd + "convert in.ppm -colorspace CMYK -compress None c.tif && "
                                "tiff2ps -2 -e c.tif > c.eps && gs -q -dSAFER -dBATCH -dNOPAUSE "
                                "-sDEVICE=ppmraw -dEPSCrop -r72 -o gs.ppm c.eps >/dev/null 2>&1")
                              .c_str()),
              0);
    const CommandResult info = RunCommand({"info", "--json", "c.tif"}, dir.Path());
    EXPECT_NE(info.out.find("\"color_space\":\"CMYK\""), std::string::npos) << info.out;
    const CommandResult r = RunCommand({"convert", "c.tif", "ours.ppm"}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0, gw = 0, gh = 0;
    const std::string ours = PpmSamples(dir.Read("ours.ppm"), w, h);
    const std::string theirs = PpmSamples(dir.Read("gs.ppm"), gw, gh);
    ASSERT_EQ(ours.size(), size_t(kWidth) * kHeight * 3);
    ASSERT_EQ(ours.size(), theirs.size());
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        worst = std::max(worst, std::abs(int(uint8_t(ours[i])) - int(uint8_t(theirs[i]))));
    }
    EXPECT_LE(worst, 2);
}

// Every output of the command made of a CMYK picture shows gs's pixel for it: red ink
// (0, 255, 255, 0) is gs's (237, 28, 36), not (0, 255, 255).
TEST(CmykOutputs, EveryRgbOutputShowsTheRenderersPixel) {
    TempDir dir;
    dir.Write("red.eps", "%!PS-Adobe-3.0 EPSF-3.0\n1 1 8 [1 0 0 -1 0 1] {} false 4 colorimage\n"
                         "00FFFF00\n");
    const std::string red("\xED\x1C\x24", 3);
    for (const char* out : {"out.ppm", "out.pam", "out.pnm"}) {
        ASSERT_EQ(RunCommand({"convert", "red.eps", out}, dir.Path()).status, 0) << out;
        const std::string bytes = dir.Read(out);
        EXPECT_EQ(bytes.substr(bytes.size() - 3), red) << out;
    }
    ASSERT_EQ(RunCommand({"convert", "red.eps", "out.png"}, dir.Path()).status, 0);
    ASSERT_EQ(RunCommand({"thumbnail", "-s", "8", "red.eps", "thumb.png"}, dir.Path()).status, 0);
    for (const char* png : {"out.png", "thumb.png"}) {
        const PngPicture picture = ReadPngFile(dir.Read(png), PNG_FORMAT_RGB);
        ASSERT_TRUE(picture.ok) << png;
        EXPECT_EQ(picture.colourType, PNG_COLOR_TYPE_RGB) << png;
        EXPECT_EQ(std::string(picture.pixels.begin(), picture.pixels.end()), red) << png;
    }
}

// A CMYK picture written with --cmyk keeps its very samples, in every layout; the others say
// they are CMYK and read back as CMYK.
TEST(CmykOutput, ACmykPictureKeepsItsSamples) {
    TempDir dir;
    dir.Write("in.eps", OwnLayout());
    for (const char* compress : {"none", "rle", "flate"}) {
        SCOPED_TRACE(compress);
        const CommandResult r = RunCommand(
            {"convert", "in.eps", "out.eps", "--cmyk", "--compress", compress}, dir.Path());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string eps = dir.Read("out.eps");
        EXPECT_NE(eps.find("%%DocumentProcessColors: Cyan Magenta Yellow Black\r\n"),
                  std::string::npos);
        EXPECT_NE(eps.find("false 4 colorimage"), std::string::npos);
        if (std::string(compress) == "none") {
            // The codec's raster loader reads it: the same samples, row for row.
            const std::string in = OwnLayout();
            const size_t first = in.find("colorimage\n") + 11;
            const std::string firstRow = in.substr(first, size_t(kWidth) * 8);
            EXPECT_NE(eps.find(firstRow.substr(0, 120)), std::string::npos);
            const CommandResult info = RunCommand({"info", "--json", "out.eps"}, dir.Path());
            EXPECT_NE(info.out.find("\"BitsPerPixel\":32"), std::string::npos) << info.out;
            EXPECT_NE(info.out.find("\"color_space\":\"CMYK\""), std::string::npos) << info.out;
        }
        if (Have("/usr/bin/python3 -c 'import PIL'") && Have("command -v gs")) {
            // Pillow reads it (through gs) at its size.
            const std::string py = "cd '" + dir.Path() +
                                   "' && /usr/bin/python3 -c \"from PIL import Image; "
                                   "im = Image.open('out.eps'); im.load(); "
                                   "assert im.size[0] > 0\"";
            EXPECT_EQ(std::system(py.c_str()), 0);
        }
    }
}

} // namespace
} // namespace PixmoraTest
