// The options file's DSC header: every comment a DSC reader looks for, a date that
// SOURCE_DATE_EPOCH fixes so that two runs give the same bytes, and the default file untouched.

#include "tests/cli/CommandRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace PixmoraTest {
namespace {

std::string Ppm() {
    std::string ppm = "P6\n5 3\n255\n";
    for (int i = 0; i < 15; ++i) {
        ppm += {static_cast<char>(i * 17), static_cast<char>(255 - i * 9), static_cast<char>(i)};
    }
    return ppm;
}

// Runs convert with SOURCE_DATE_EPOCH set to `epoch` (unset when empty).
CommandResult Convert(const std::vector<std::string>& args, const TempDir& dir, const char* epoch) {
    if (*epoch != '\0') {
        setenv("SOURCE_DATE_EPOCH", epoch, 1);
    }
    CommandResult r = RunCommand(args, dir.Path());
    unsetenv("SOURCE_DATE_EPOCH");
    return r;
}

TEST(DscHeader, OptionsFilesCarryTheWholeHeader) {
    struct Case {
        std::vector<std::string> options;
        const char* level;
    };
    const Case cases[] = {
        {{"--color"}, "1"},
        {{"--compress", "rle"}, "2"},
        {{"--compress", "flate", "--cmyk"}, "3"},
        {{"--dpi", "300"}, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.front());
        TempDir dir;
        dir.Write("in.ppm", Ppm());
        std::vector<std::string> args = {"convert", "in.ppm", "picture.eps"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CommandResult r = Convert(args, dir, "1766620800");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string eps = dir.Read("picture.eps");
        const size_t end = eps.find("%%EndComments\r\n");
        ASSERT_NE(end, std::string::npos);
        const std::string header = eps.substr(0, end);
        EXPECT_EQ(header.rfind("%!PS-Adobe-3.0 EPSF-3.0\r\n%%Creator: pixmora-eps ", 0), 0u);
        // The target's name, not the temporary file it was written as.
        EXPECT_NE(header.find("\r\n%%Title: picture.eps\r\n"), std::string::npos) << header;
        EXPECT_NE(header.find("\r\n%%CreationDate: 2025-12-25T00:00:00Z\r\n"), std::string::npos)
            << header;
        EXPECT_NE(header.find("\r\n%%DocumentData: Clean7Bit\r\n"), std::string::npos);
        EXPECT_NE(header.find(std::string("\r\n%%LanguageLevel: ") + c.level + "\r\n"),
                  std::string::npos);
        EXPECT_NE(header.find("\r\n%%BoundingBox: "), std::string::npos);
        EXPECT_EQ(eps.substr(eps.size() - 7), "%%EOF\r\n");
    }
}

// Binary JPEG data: %%BeginData counts the bytes from the line after it to %%EndData's line.
TEST(DscHeader, BinaryDataIsCountedByBeginData) {
    TempDir dir;
    dir.Write("in.ppm", Ppm());
    const CommandResult r = Convert(
        {"convert", "in.ppm", "out.eps", "--cmyk", "--compress", "dct", "--binary"}, dir, "");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string eps = dir.Read("out.eps");
    EXPECT_NE(eps.find("\r\n%%DocumentData: Binary\r\n"), std::string::npos);
    const size_t begin = eps.find("%%BeginData: ");
    ASSERT_NE(begin, std::string::npos);
    const size_t count = std::stoull(eps.substr(begin + 13, 12));
    EXPECT_EQ(eps.compare(begin + 25, 15, " Binary Bytes\r\n"), 0);
    const size_t data = eps.find("\r\n", begin) + 2;
    EXPECT_EQ(eps.compare(data, 13, "{currentfile "), 0);
    EXPECT_EQ(eps.compare(data + count, 13, "\r\n%%EndData\r\n"), 0);
    // JPEG's own end marker ends what is counted.
    EXPECT_EQ(eps.compare(data + count - 2, 2, "\xFF\xD9"), 0);
    // Only DCT data may be binary.
    const CommandResult refused =
        RunCommand({"convert", "in.ppm", "x.eps", "--compress", "flate", "--binary"}, dir.Path());
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--binary belongs to --compress dct"), std::string::npos);
}

TEST(DscHeader, SourceDateEpochMakesTheSameBytes) {
    TempDir dir;
    dir.Write("in.ppm", Ppm());
    for (const char* name : {"a.eps", "b.eps"}) {
        ASSERT_EQ(
            Convert({"convert", "in.ppm", name, "--compress", "flate", "--cmyk"}, dir, "0").status,
            0);
    }
    std::string a = dir.Read("a.eps");
    std::string b = dir.Read("b.eps");
    EXPECT_NE(a.find("%%CreationDate: 1970-01-01T00:00:00Z\r\n"), std::string::npos);
    // Equal but for the title each names.
    a.replace(a.find("%%Title: a.eps"), 14, "%%Title: x.eps");
    b.replace(b.find("%%Title: b.eps"), 14, "%%Title: x.eps");
    EXPECT_EQ(a, b);
    // A value that is not whole seconds is not taken: the date is today's.
    ASSERT_EQ(Convert({"convert", "in.ppm", "c.eps", "--color"}, dir, "12; rm -rf /").status, 0);
    EXPECT_EQ(dir.Read("c.eps").find("%%CreationDate: 1970"), std::string::npos);
}

TEST(DscHeader, TheDefaultFileKeepsItsOwnHeader) {
    TempDir dir;
    dir.Write("in.ppm", Ppm());
    ASSERT_EQ(Convert({"convert", "in.ppm", "out.eps"}, dir, "0").status, 0);
    const std::string eps = dir.Read("out.eps");
    EXPECT_EQ(eps.rfind("%!PS-Adobe-3.0 EPSF-3.0\r\n%%TemplateBox:0 0 5 3\r\n", 0), 0u);
    EXPECT_EQ(eps.find("%%Creator"), std::string::npos);
    EXPECT_EQ(eps.substr(eps.size() - 21), "%%Trailer\r\nshowpage\r\n");
}

} // namespace
} // namespace PixmoraTest
