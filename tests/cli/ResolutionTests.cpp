// The picture's resolution kept: a file written at --dpi N is described at N dpi in the
// layouts (the EPS codec's own and those the native path reads), and its PNG output carries
// it in pHYs; a file whose box of whole points is larger than its picture is described at the
// resolution the picture is painted at.

#include "tests/cli/CommandRunner.h"

#include <gtest/gtest.h>

namespace PixmoraTest {
namespace {

uint32_t BigEndian(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

TEST(Resolution, KeptThroughTheWriterAndIntoPng) {
    for (const char* compress : {"none", "rle", "flate", "dct"}) {
        SCOPED_TRACE(compress);
        TempDir dir;
        std::string ppm = "P6\n11 7\n255\n" + std::string(11 * 7 * 3, '\x40');
        dir.Write("in.ppm", ppm);
        ASSERT_EQ(RunCommand({"convert", "in.ppm", "out.eps", "--color", "--dpi", "300",
                              "--compress", compress},
                             dir.Path())
                      .status,
                  0);
        const CommandResult info = RunCommand({"info", "out.eps"}, dir.Path());
        EXPECT_NE(info.out.find(", 300 x 300 dpi"), std::string::npos) << info.out;
        ASSERT_EQ(RunCommand({"convert", "out.eps", "out.png"}, dir.Path()).status, 0);
        const std::string png = dir.Read("out.png");
        const size_t phys = png.find("pHYs");
        ASSERT_NE(phys, std::string::npos);
        // 300 dpi is 11811 pixels per metre, in both directions, the unit the metre.
        EXPECT_EQ(BigEndian(png, phys + 4), 11811u);
        EXPECT_EQ(BigEndian(png, phys + 8), 11811u);
        EXPECT_EQ(png[phys + 12], '\x01');
    }
}

// The resolution an image's placement gives, not the box's: the box rounds the picture out to
// whole points (as netpbm's writer does), a turned picture's columns run up the page.
TEST(Resolution, FromThePlacementWhereTheBoxIsWider) {
    const std::string hex(48 * 40 * 2, '8');
    const struct {
        const char* name;
        const char* box;
        const char* placement;
        const char* matrix;
        const char* dpi;
    } cases[] = {
        // 48 x 40 turned a quarter: 40 pixels across 38.4 points, 48 up 46.08, at 75 dpi.
        {"turned", "286 372 325 419",
         "286.8 372.96 translate 38.4 46.08 scale 0.5 0.5 translate 90 rotate -0.5 -0.5 translate",
         "[48 0 0 -40 0 40]", ", 75 x 75 dpi"},
        // 48 x 40 upright in 11.52 x 9.6 points: 300 dpi in a 12 x 10 box.
        {"upright", "0 0 12 10", "0.2 0.2 translate 11.52 9.6 scale", "[48 0 0 -40 0 40]",
         ", 300 x 300 dpi"},
        // Filling its box exactly: the box and the placement agree.
        {"filling", "0 0 48 40", "48 40 scale", "[48 0 0 -40 0 40]", ", 72 x 72 dpi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("in.eps", std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: ") + c.box +
                                "\n%%EndComments\n/picstr 48 string def\ngsave\n" + c.placement +
                                "\n48 40 8\n" + c.matrix +
                                "\n{ currentfile picstr readhexstring pop }\nimage\n" + hex +
                                "\ngrestore\nshowpage\n%%EOF\n");
        const CommandResult info = RunCommand({"info", "in.eps"}, dir.Path());
        EXPECT_NE(info.out.find(c.dpi), std::string::npos) << info.out;
    }
}

} // namespace
} // namespace PixmoraTest
