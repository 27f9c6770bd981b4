// info and convert on raster EPS files of every depth the codec reads, written by hand as other
// programs write them, and on files it does not take for raster EPS.

#include "CommandRunner.h"
#include "ImageFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace PixmoraTest {
namespace {

struct RasterCase {
    const char* name;
    std::string eps;
    std::string json;   // the members of info --json from "Format" on
    const char* output; // convert's output file
    std::string pixels; // its bytes after the header
};

TEST(RasterEps, EveryDepthIsDescribedAndConverted) {
    const std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n";
    const std::vector<RasterCase> cases = {
        {"1 bit: 1 is white",
         head + "2 2 1 [2 0 0 -2 0 2] {currentfile picstr readhexstring pop} image\n80\n40\n",
         R"("Format":16,"Width":2,"Height":2,"BitsPerPixel":1,"SizeMem":8,"TotalPages":0,)"
         R"("Compression":"None",)",
         "out.pgm", std::string("\xFF\x00\x00\xFF", 4)},
        {"4 bits: levels 0, 17 ... 255", head + "2 1 4 [2 0 0 -1 0 1] {} image\nF0\n",
         R"("Format":16,"Width":2,"Height":1,"BitsPerPixel":4,"SizeMem":4,)", "out.pgm",
         std::string("\xFF\x00", 2)},
        {"24 bits: three components",
         head + "2 1 8 [2 0 0 -1 0 1] {} false 3 colorimage\nFF0000 00FF00\n",
         R"("Format":16,"Width":2,"Height":1,"BitsPerPixel":24,"SizeMem":8,)", "out.ppm",
         std::string("\xFF\x00\x00\x00\xFF\x00", 6)},
        // gs's own pixel for these samples (its default profiles).
        {"32 bits: CMYK through the renderer's profiles",
         head + "1 1 8 [1 0 0 -1 0 1] {} true 4 colorimage\n11223344\n",
         R"("Format":16,"Width":1,"Height":1,"BitsPerPixel":32,"SizeMem":4,)", "out.pam",
         "\xB6\xA9\x9D"},
        {"names defined earlier, digits of either case",
         head + "/w 3 def\n/h 1 def\nw h 8 [w 0 0 -1 0 h] {} image\n0a0B0C\n",
         R"("Format":16,"Width":3,"Height":1,"BitsPerPixel":8,"SizeMem":4,)", "out.pgm",
         std::string("\x0A\x0B\x0C", 3)},
    };
    for (const RasterCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("in.eps", c.eps);
        const CommandResult info = RunCommand({"info", "--json", "in.eps"}, dir.Path());
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find(R"("codec":"EPS",)" + c.json), std::string::npos) << info.out;

        const CommandResult convert = RunCommand({"convert", "in.eps", c.output}, dir.Path());
        ASSERT_EQ(convert.status, 0) << convert.err;
        const std::string out = dir.Read(c.output);
        ASSERT_GE(out.size(), c.pixels.size());
        EXPECT_EQ(out.substr(out.size() - c.pixels.size()), c.pixels);
    }
}

// CR-only line ends and a plain PostScript file without an image call are not raster EPS: the
// EPS codec answers "not recognised" for both.
TEST(RasterEps, FilesThatAreNotRasterEps) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"CR-only line ends", "%!PS-Adobe-3.0 EPSF-3.0\r3 1 8 [3 0 0 -1 0 1] {} image\r0A0B0C\r"},
        {"no image call", "%!PS-Adobe-3.0 EPSF-3.0\n/w 3 def\n0 0 moveto 3 1 lineto stroke\n"},
        {"shorter than 30 bytes", "%!PS-Adobe-3.0\n1 1 8 image\n"},
    };
    for (const auto& [name, eps] : cases) {
        SCOPED_TRACE(name);
        TempDir dir;
        dir.Write("in.eps", eps);
        const CommandResult info =
            RunCommand({"info", "--json", "--codec", "EPS", "in.eps"}, dir.Path());
        EXPECT_EQ(info.status, 1) << info.err;
        EXPECT_NE(info.out.find(R"("result":0,"codec":null)"), std::string::npos) << info.out;
    }
}

// netpbm's pnmtops reads its data through currentfile /ASCIIHexDecode filter (and FlateDecode
// under it): a statement of that layout reads on into the rows, so the EPS codec leaves these
// files to the PostScript codec, which decodes them exactly.
TEST(RasterEps, FilteredFilesOfPnmtopsGoToThePostScriptCodecAndLoadExactly) {
    if (access("/usr/bin/pnmtops", X_OK) != 0) {
        GTEST_SKIP() << "pnmtops (Debian: netpbm) is not installed";
    }
    const uint32_t width = 61;
    const uint32_t height = 37;
    std::string pixels;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width * 3; ++x) {
            pixels += static_cast<char>((x * 7 + y * 13 + x * y) & 0xFF);
        }
    }
    const std::string ppm =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + pixels;
    for (const char* filters : {"", "-flate"}) {
        SCOPED_TRACE(filters);
        TempDir dir;
        dir.Write("in.ppm", ppm);
        const std::string command = std::string("/usr/bin/pnmtops -noturn -psfilter ") + filters +
                                    " in.ppm > in.eps 2>/dev/null";
        ASSERT_EQ(std::system(("cd '" + dir.Path() + "' && " + command).c_str()), 0);
        const CommandResult info = RunCommand({"info", "--json", "in.eps"}, dir.Path());
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find(R"("codec":"PDF",)"), std::string::npos) << info.out;
        const CommandResult convert = RunCommand({"convert", "in.eps", "out.ppm"}, dir.Path());
        ASSERT_EQ(convert.status, 0) << convert.err;
        EXPECT_EQ(dir.Read("out.ppm"), ppm);
    }
}

} // namespace
} // namespace PixmoraTest
