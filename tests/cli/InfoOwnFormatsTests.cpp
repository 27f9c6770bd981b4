// info: PNG and PNM files described by the command's own readers, and --jobs keeping the output
// in the order of the files.

#include "CommandRunner.h"
#include "ImageFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PixmoraTest {
namespace {

// Runs the info command on small generated files and compares its status and text with what is
// expected. Each test writes its inputs into dir and passes their bare names to RunCommand with
// that directory's path. GoogleTest builds a new fixture for each test, so no file carries over,
// but steps within one test build on files written earlier.
class InfoOwn : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(InfoOwn, PngAndPnmHaveCodecsOfTheirOwn) {
    struct Case {
        const char* name;
        std::string bytes;
        // The whole expected output without its final newline. The bytes in memory count rows
        // padded to four bytes: 5 x 3 at 8 bits is 8 * 3 = 24, and 3 x 2 at 1 bit is 4 * 2 = 8.
        const char* line;
    } cases[] = {
        {"g.pgm", Pgm(5, 3, Gradient(5, 3)),
         "g.pgm: PNM, 5 x 3, 8 bits, format 0, 1 page, 24 bytes in memory, compression None"},
        {"b.pbm", "P1\n3 2\n1 0 1\n0 1 0\n",
         "b.pbm: PNM, 3 x 2, 1 bit, format 0, 1 page, 8 bytes in memory, compression plain"},
        {"c.ppm", Pnm("P6", 2, 2, 255, std::vector<uint8_t>(12, 7)),
         "c.ppm: PNM, 2 x 2, 24 bits, format 0, 1 page, 16 bytes in memory, compression None"},
        {"a.pam",
         "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" +
             std::string(8, '\1'),
         "a.pam: PNM, 2 x 1, 32 bits, format 0, 1 page, 8 bytes in memory, compression None"},
    };
    for (const Case& c : cases) {
        dir.Write(c.name, c.bytes);
        const CommandResult r = RunCommand({"info", c.name}, dir.Path());
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_EQ(r.out, std::string(c.line) + "\n");
    }
    // A PNG the command wrote, described without its pixels being read.
    dir.Write("g2.pgm", Pgm(7, 4, Gradient(7, 4)));
    ASSERT_EQ(RunCommand({"convert", "g2.pgm", "g.png"}, dir.Path()).status, 0);
    const CommandResult png = RunCommand({"info", "--json", "g.png"}, dir.Path());
    EXPECT_EQ(png.status, 0) << png.err;
    // Compared whole, so key order matters too. SizeMem follows the same padding: 7 bytes become
    // 8, times 4 rows is 32.
    EXPECT_EQ(png.out, "{\"file\":\"g.png\",\"result\":1,\"codec\":\"PNG\",\"Format\":0,"
                       "\"Width\":7,\"Height\":4,\"BitsPerPixel\":8,\"SizeMem\":32,"
                       "\"TotalPages\":1,\"Compression\":\"Deflate\",\"result_name\":"
                       "\"RESULT_SUCCESS\",\"format\":0,\"width\":7,\"height\":4,"
                       "\"bits_per_pixel\":8,\"size_mem\":32,\"total_pages\":1,"
                       "\"compression\":\"Deflate\",\"color_space\":null}\n");
    // Malformed headers fail as convert would; --codec still asks the kernel's codecs.
    dir.Write("bad.pgm", "P5\n0 3\n255\n");
    const CommandResult bad = RunCommand({"info", "bad.pgm"}, dir.Path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("bad.pgm"), std::string::npos) << bad.err;
    // Needs the g.pgm that the loop above wrote.
    EXPECT_EQ(RunCommand({"info", "--codec", "EPS", "g.pgm"}, dir.Path()).status, 1);
}

TEST_F(InfoOwn, JobsKeepTheOrderOfTheFiles) {
    std::vector<std::string> args = {"info"};
    for (int i = 0; i < 40; ++i) {
        const std::string name = "f" + std::to_string(i) + ".pgm";
        // Picks 3, 10, 17, 24, 31 and 38, so bad files fall between good ones.
        if (i % 7 == 3) {
            dir.Write(name, "junk");
        } else {
            dir.Write(name, Pgm(1 + i, 2, Gradient(1 + i, 2)));
        }
        args.push_back(name);
    }
    // The run without --jobs is the reference for the one with six.
    const CommandResult one = RunCommand(args, dir.Path());
    args.insert(args.end(), {"--jobs", "6"});
    const CommandResult six = RunCommand(args, dir.Path());
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(six.status, 1);
    EXPECT_EQ(six.out, one.out);
    EXPECT_EQ(six.err, one.err);
    // Equal outputs could both be empty or misordered, so this pins the first file.
    EXPECT_EQ(one.out.substr(0, 10), "f0.pgm: PN");
}

} // namespace
} // namespace PixmoraTest
