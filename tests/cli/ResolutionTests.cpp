// The picture's resolution kept: a file written at --dpi N is described at N dpi in the
// layouts (the EPS codec's own and those the native path reads), and its PNG output carries
// it in pHYs.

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

} // namespace
} // namespace PixmoraTest
