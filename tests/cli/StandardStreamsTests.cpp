// "-" for standard input and output: convert - --to TYPE -, the same bytes as with files.

#include "CommandRunner.h"
#include "ImageFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace PixmoraTest {
namespace {

// In a pipeline the two redirections bind to the last command only, so piped.out is what the final
// stage wrote, and the status checked is the final stage's as well. Every call overwrites both
// files, so the output is handed back as a string.
std::string Shell(const TempDir& dir, const std::string& command) {
    const std::string line = "cd '" + dir.Path() + "' && " + command + " > piped.out 2> piped.err";
    const int status = std::system(line.c_str());
    EXPECT_EQ(status, 0) << dir.Read("piped.err");
    return dir.Read("piped.out");
}

TEST(StandardStreams, PipedConversionsMatchTheFileOnes) {
    TempDir dir;
    dir.Write("in.pgm", Pgm(5, 3, Gradient(5, 3)));
    ASSERT_EQ(RunCommand({"convert", "in.pgm", "page.eps"}, dir.Path()).status, 0);
    const std::string command = PIXMORA_EPS_COMMAND;
    struct Case {
        const char* input;
        const char* type;
    } cases[] = {{"page.eps", "png"}, {"page.eps", "pgm"}, {"in.pgm", "eps"}, {"in.pgm", "tif"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " " + c.type);
        const std::string file = std::string("out.") + c.type;
        ASSERT_EQ(RunCommand({"convert", c.input, file}, dir.Path()).status, 0);
        // A pipe has no file name to take the type from, hence --to.
        const std::string piped = Shell(dir, "cat " + std::string(c.input) + " | '" + command +
                                                 "' convert - --to " + c.type + " -");
        EXPECT_EQ(piped, dir.Read(file));
    }
    // Standard input to a file, and a preview added from a pipe.
    Shell(dir, "'" + command + "' convert - from-pipe.pgm < page.eps");
    // Here the output's name gives the type, so --to is left out.
    EXPECT_EQ(dir.Read("from-pipe.pgm"), Pgm(5, 3, Gradient(5, 3)));
    // The first process writes the file with its preview to standard output, the second lists it
    // from standard input; the text returned is that listing.
    const std::string sections =
        Shell(dir, "'" + command + "' preview add - - < page.eps | '" + command + "' sections -");
    EXPECT_NE(sections.find("DOS EPS"), std::string::npos) << sections;
}

TEST(StandardStreams, OutputNeedsItsType) {
    TempDir dir;
    dir.Write("in.pgm", Pgm(1, 1, {7}));
    const CommandResult r = RunCommand({"convert", "in.pgm", "-"}, dir.Path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("needs --to TYPE"), std::string::npos) << r.err;
    // The reverse is refused too: --to beside a named output, even where both say PNG.
    EXPECT_EQ(RunCommand({"convert", "in.pgm", "out.png", "--to", "png"}, dir.Path()).status, 2);
}

} // namespace
} // namespace PixmoraTest
