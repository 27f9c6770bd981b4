// Pictures with alpha written where alpha has no place: --background flattens them onto a
// colour, and without it the EPS writer says on standard error that the alpha was dropped.

#include "tests/cli/CommandRunner.h"
#include "tests/cli/ImageFiles.h"

#include <gtest/gtest.h>

namespace PixmoraTest {
namespace {

// Opaque red, transparent red, half-transparent blue.
std::string InPam() {
    return RgbaPam(std::string("\xFF\x00\x00\xFF"
                               "\xFF\x00\x00\x00"
                               "\x00\x00\xFF\x80",
                               12));
}

TEST(AlphaFlatten, OntoTheBackgroundAsked) {
    struct Case {
        const char* colour;
        std::string pixels; // the PPM's samples
    };
    const Case cases[] = {
        {"white", std::string("\xFF\x00\x00\xFF\xFF\xFF\x7F\x7F\xFF", 9)},
        {"black", std::string("\xFF\x00\x00\x00\x00\x00\x00\x00\x80", 9)},
        {"#00ff00", std::string("\xFF\x00\x00\x00\xFF\x00\x00\x7F\x80", 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        TempDir dir;
        dir.Write("in.pam", InPam());
        // Through the writer (hexadecimal colour, which the codec reads back itself) and
        // straight to an RGB output.
        CommandResult r = RunCommand(
            {"convert", "in.pam", "out.eps", "--color", "--background", c.colour}, dir.Path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        r = RunCommand({"convert", "out.eps", "back.ppm"}, dir.Path());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string back = dir.Read("back.ppm");
        EXPECT_EQ(back.substr(back.size() - 9), c.pixels);
        r = RunCommand({"convert", "in.pam", "out.ppm", "--background", c.colour}, dir.Path());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string ppm = dir.Read("out.ppm");
        EXPECT_EQ(ppm.substr(ppm.size() - 9), c.pixels);
    }
}

TEST(AlphaFlatten, WithoutABackgroundTheWriterSaysAlphaWasDropped) {
    TempDir dir;
    dir.Write("in.pam", InPam());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"convert", "in.pam", "out.eps"},
          {"convert", "in.pam", "out.eps", "--color", "--compress", "flate"}}) {
        const CommandResult r = RunCommand(args, dir.Path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("in.pam: warning: the alpha channel was dropped"), std::string::npos)
            << r.err;
    }
    // Outputs that hold alpha keep it, and say nothing.
    const CommandResult png = RunCommand({"convert", "in.pam", "out.png"}, dir.Path());
    ASSERT_EQ(png.status, 0);
    EXPECT_EQ(png.err, "");
}

TEST(AlphaFlatten, ABackgroundMustBeAColour) {
    TempDir dir;
    dir.Write("in.pam", InPam());
    for (const char* bad : {"", "red", "#12345", "#1234567", "#GG0000"}) {
        const CommandResult r =
            RunCommand({"convert", "in.pam", "out.eps", "--background", bad}, dir.Path());
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--background needs"), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace PixmoraTest
