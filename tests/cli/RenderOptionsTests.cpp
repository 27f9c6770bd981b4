// The render options on the command line: info describes the size and depth convert then
// delivers, --alpha gives an RGBA PNG, and options that do not fit are usage errors.

#include "CommandRunner.h"
#include "ImageFiles.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace PixmoraTest {
namespace {

// A page of 100 x 50 points at 72 dpi (101 x 51 by its integer box), half of it painted.
const std::string kPage = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 101 51\n"
                          "%%HiResBoundingBox: 0.5 0.5 100.5 50.5\n%%EndComments\n"
                          "1 0 0 setrgbcolor 0 0 50 60 rectfill\nshowpage\n";

// Asks the shell, so gs may be anywhere on PATH.
bool HaveGs() {
    return std::system("command -v gs >/dev/null 2>&1") == 0;
}

TEST(RenderOptions, InfoDescribesWhatConvertDelivers) {
    TempDir dir;
    dir.Write("page.eps", kPage);
    struct Case {
        std::vector<std::string> options;
        uint32_t width, height;
        int bits;
    };
    // The page measures 100 x 50 points by its high-resolution box, which the first case shows to
    // be the default. --size fits the page into the given box and keeps its proportions: 300x300
    // allows a factor of 3 by width and 6 by height, and the smaller one gives 300 x 150. --scale
    // multiplies with --dpi: 100 * 2 * 36 / 72 = 100. The cases also mix the two ways of giving a
    // value, after a space or after an equals sign, and a capital X in --size.
    const Case cases[] = {
        {{}, 100, 50, 24},
        {{"--size", "300x300"}, 300, 150, 24},
        {{"--size=40X400"}, 40, 20, 24},
        {{"--scale", "2.5"}, 250, 125, 24},
        {{"--scale", "2", "--dpi", "36"}, 100, 50, 24},
        {{"--page-box", "bbox"}, 101, 51, 24},
        {{"--page-box=hires", "--alpha"}, 100, 50, 32},
    };
    for (const Case& c : cases) {
        std::vector<std::string> info = {"info", "--json", "page.eps"};
        info.insert(info.end(), c.options.begin(), c.options.end());
        const CommandResult described = RunCommand(info, dir.Path());
        ASSERT_EQ(described.status, 0) << described.err;
        // The three members have to stand next to each other in this order, since they are looked
        // for as one string.
        const std::string expected = "\"Width\":" + std::to_string(c.width) +
                                     ",\"Height\":" + std::to_string(c.height) +
                                     ",\"BitsPerPixel\":" + std::to_string(c.bits);
        EXPECT_NE(described.out.find(expected), std::string::npos) << described.out;
        // The description is checked without gs too; just the conversion is left out.
        if (!HaveGs()) {
            continue;
        }
        std::vector<std::string> convert = {"convert", "page.eps", "out.png"};
        convert.insert(convert.end(), c.options.begin(), c.options.end());
        const CommandResult converted = RunCommand(convert, dir.Path());
        ASSERT_EQ(converted.status, 0) << converted.err;
        // Asking for RGBA gives four channels whatever the file holds, so the check for alpha has
        // to use the colour type and not the pixels.
        const PngPicture png = ReadPngFile(dir.Read("out.png"), PNG_FORMAT_RGBA);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
        EXPECT_EQ(png.colourType, c.bits == 32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    }
}

TEST(RenderOptions, AlphaKeepsTheUnpaintedPartClearAndWithoutItWhite) {
    if (!HaveGs()) {
        GTEST_SKIP() << "gs (Debian: ghostscript) is not installed";
    }
    TempDir dir;
    dir.Write("page.eps", kPage);
    for (const bool alpha : {true, false}) {
        std::vector<std::string> args = {"convert", "page.eps", "out.png", "--antialias", "1"};
        if (alpha) {
            args.push_back("--alpha");
        }
        const CommandResult r = RunCommand(args, dir.Path());
        ASSERT_EQ(r.status, 0) << r.err;
        const PngPicture png = ReadPngFile(dir.Read("out.png"), PNG_FORMAT_RGBA);
        ASSERT_TRUE(png.ok);
        // Returns the four RGBA bytes at column x and row y. There is no range check, so the
        // callers must stay within the 100 x 50 picture. size_t keeps the product from being
        // computed in 32 bits.
        const auto at = [&](uint32_t x, uint32_t y) {
            const uint8_t* p = png.pixels.data() + (size_t{y} * png.width + x) * 4;
            return std::vector<uint8_t>(p, p + 4);
        };
        // The rectangle covers about the left 50 columns, so column 10 is painted with or without
        // alpha, while column 90 shows the bare page.
        EXPECT_EQ(at(10, 25), (std::vector<uint8_t>{255, 0, 0, 255})) << alpha;
        // Unpainted pixels keep white as their colour even when fully transparent.
        const std::vector<uint8_t> clear = {255, 255, 255, 0};
        const std::vector<uint8_t> white = {255, 255, 255, 255};
        EXPECT_EQ(at(90, 25), alpha ? clear : white) << alpha;
    }
}

TEST(RenderOptions, OptionsThatDoNotFitAreUsageErrors) {
    TempDir dir;
    dir.Write("page.eps", kPage);
    // Each case breaks one rule: --size needs two positive numbers within range, --size excludes
    // --dpi and --scale, --scale must be above 0, --antialias takes certain values and belongs to
    // convert, --alpha takes no value, and --page-box knows no media box.
    const std::vector<std::vector<std::string>> cases = {
        {"info", "page.eps", "--size", "0x5"},
        {"info", "page.eps", "--size", "100"},
        {"info", "page.eps", "--size", "10x"},
        {"info", "page.eps", "--size", "-1x5"},
        {"info", "page.eps", "--size", "99999999999x5"},
        {"info", "page.eps", "--size", "10x10", "--dpi", "96"},
        {"info", "page.eps", "--scale", "2", "--size", "10x10"},
        {"info", "page.eps", "--scale", "0"},
        {"convert", "page.eps", "out.png", "--antialias", "3"},
        {"convert", "page.eps", "out.png", "--antialias=4x"},
        {"info", "page.eps", "--antialias", "4"},
        {"convert", "page.eps", "out.png", "--alpha=yes"},
        {"convert", "page.eps", "out.png", "--page-box", "media"},
    };
    for (const auto& args : cases) {
        const CommandResult r = RunCommand(args, dir.Path());
        EXPECT_EQ(r.status, 2) << args[2] << " " << args.back();
        // The newline in front means that the usage text follows a message on a line of its own.
        EXPECT_NE(r.err.find("\nusage: pixmora-eps"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(dir.Exists("out.png"));
}

} // namespace
} // namespace PixmoraTest
