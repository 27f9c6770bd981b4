// info: the plain line and the JSON object of each file.

#include "CommandRunner.h"
#include "ImageFiles.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace PixmoraTest {
namespace {

class Info : public ::testing::Test {
protected:
    Info() {
        dir.Write("pic.pgm", Pgm(100, 50, Gradient(100, 50)));
        EXPECT_EQ(RunCommand({"convert", "pic.pgm", "pic.eps"}, dir.Path()).status, 0);
        dir.Write("words.txt", "no picture here\n");
    }
    TempDir dir;
};

TEST_F(Info, JsonObjectOfAnEpsTheCommandWrote) {
    const CommandResult r = RunCommand({"info", "--json", "pic.eps"}, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Exactly these keys, in this order, one object on one line.
    const std::regex shape(
        R"(\{"file":"pic\.eps","result":1,"codec":"EPS","Format":16,"Width":100,"Height":50,)"
        R"("BitsPerPixel":8,"SizeMem":-?[0-9]+,"TotalPages":-?[0-9]+,"Compression":"[^"]*"\}\n)");
    EXPECT_TRUE(std::regex_match(r.out, shape)) << r.out;
}

TEST_F(Info, JsonObjectOfAFileNotRecognised) {
    const CommandResult r = RunCommand({"info", "--json", "words.txt"}, dir.Path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(R"({"file":"words.txt","result":0,"codec":null,"Format":)"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.err, "");
}

TEST_F(Info, OneJsonLinePerFileInOrder) {
    const CommandResult r =
        RunCommand({"info", "pic.eps", "--json", "words.txt", "missing.eps"}, dir.Path());
    EXPECT_EQ(r.status, 2);
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(r.out.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0].rfind(R"({"file":"pic.eps","result":1,)", 0), 0u);
    EXPECT_EQ(lines[1].rfind(R"({"file":"words.txt","result":0,"codec":null,)", 0), 0u);
    EXPECT_EQ(lines[2].rfind(R"({"file":"missing.eps","result":-10,"codec":null,)", 0), 0u);
}

TEST_F(Info, FileNamesAreEscapedForJson) {
    // A tab, a control byte, a quote, a backslash, valid UTF-8 and a byte that is not UTF-8.
    const std::string name = "a\tb\x01\"q\\z\xc3\xa9\xff.eps";
    dir.Write(name, dir.Read("pic.eps"));
    const CommandResult r = RunCommand({"info", "--json", name}, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(R"({"file":"a\tb\u0001\"q\\z)"
                          "\xc3\xa9"
                          R"(\ufffd.eps","result":1,)",
                          0),
              0u)
        << r.out;
}

TEST_F(Info, PlainLinesAndReasons) {
    const CommandResult r = RunCommand({"info", "pic.eps", "words.txt"}, dir.Path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("pic.eps: EPS, 100 x 50, 8 bits, format 16, ", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "pixmora-eps: words.txt: not recognised (RESULT_NOT_RECOGNISED 0)\n");
}

TEST_F(Info, ControlBytesInNamesDoNotReachTheTerminal) {
    const std::string name = "evil\x1b]0;title\x07.eps";
    const CommandResult r = RunCommand({"info", name}, dir.Path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_NE(r.err.find("evil?]0;title?.eps"), std::string::npos) << r.err;
}

TEST_F(Info, CodecOptionAsksOnlyThatCodec) {
    const CommandResult r = RunCommand({"info", "--json", "--codec", "EPS", "pic.eps"}, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(R"("codec":"EPS")"), std::string::npos);
    const CommandResult missing =
        RunCommand({"info", "--json", "--codec", "NOSUCH", "pic.eps"}, dir.Path());
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.out.find(R"("result":-62,"codec":null)"), std::string::npos) << missing.out;
}

} // namespace
} // namespace PixmoraTest
