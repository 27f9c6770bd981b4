// The command line: help, version, usage errors and the exit status of each kind of outcome.

#include "CommandRunner.h"
#include "ImageFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PixmoraTest {
namespace {

// Each argument list must print the same help on standard output and exit with 0, even "convert a
// --help", which has only one operand and without --help would be a usage error.
TEST(CommandLine, HelpAndVersion) {
    TempDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"info", "--help"}, {"convert", "a", "--help"}}) {
        const CommandResult help = RunCommand(args, dir.Path());
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("pixmora-eps convert IN OUT"), std::string::npos);
        EXPECT_NE(help.out.find("A CMYK picture"), std::string::npos);
        EXPECT_NE(help.out.find("--cmyk-profile"), std::string::npos);
        EXPECT_NE(help.out.find("--no-render"), std::string::npos);
        EXPECT_EQ(help.err, "");
    }
    const CommandResult version = RunCommand({"--version"}, dir.Path());
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can match only at the very start, so this is a prefix test: whatever
    // the command prints after the sandbox words may differ from one system to the next.
    EXPECT_EQ(version.out.rfind("pixmora-eps 0.1.0\nsandbox: rlimits, no-new-privs", 0), 0u)
        << version.out;
    // The captured streams are kept outside this directory, so a name listed here would be a file
    // that the command itself made.
    EXPECT_TRUE(dir.Names().empty());
}

// A missing input also exits with 2, so in.pgm is a good picture: what each case gets wrong is its
// arguments. The usage line and the empty standard output tell these errors from failures while
// reading.
TEST(CommandLine, UsageErrorsExitWith2AndAUsageLine) {
    TempDir dir;
    dir.Write("in.pgm", Pgm(1, 1, {7}));
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"info"},
        {"convert", "in.pgm"},
        {"convert", "in.pgm", "out.eps", "extra.eps"},
        {"convert", "in.pgm", "out.xyz"},
        {"convert", "in.pgm", "noextension"},
        {"info", "in.pgm", "--bogus"},
        {"info", "in.pgm", "-x"},
        {"info", "in.pgm", "--dpi"},
        {"info", "in.pgm", "--dpi", "0"},
        {"info", "in.pgm", "--dpi", "-72"},
        {"info", "in.pgm", "--dpi", "72dpi"},
        {"info", "in.pgm", "--dpi=nan"},
        {"info", "in.pgm", "--time-limit", "0"},
        {"info", "in.pgm", "--codec", "../evil"},
        {"info", "in.pgm", "--codec="},
        {"info", "in.pgm", "--json=yes"},
        {"convert", "in.pgm", "-", "--to", "png", "--json"},
        {"info", "in.pgm", "--sync"},
        {"convert", "in.pgm", "out.eps", "--sync=yes"},
        {"info", "in.pgm", "--no-render=yes"},
    };
    for (const auto& args : cases) {
        // The cases have no names, so the joined arguments identify the failing one in the
        // messages.
        std::string shown;
        for (const auto& a : args) {
            shown += a + " ";
        }
        const CommandResult r = RunCommand(args, dir.Path());
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.err.rfind("pixmora-eps: ", 0), 0u) << shown << r.err;
        // The newline before "usage" makes the order part of the check: the message comes first
        // and the usage text starts on a later line.
        EXPECT_NE(r.err.find("\nusage: pixmora-eps"), std::string::npos) << shown << r.err;
        EXPECT_EQ(r.out, "") << shown;
    }
    // Some cases name an output, such as out.xyz or noextension; a usage error must be found
    // before such a file is created.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"in.pgm"});
}

TEST(CommandLine, OptionsMayComeAnywhereAndDashDashEndsThem) {
    TempDir dir;
    dir.Write("-odd.pgm", Pgm(1, 1, {7}));
    // Without "--" the leading dash would make -odd.pgm an option. This call also puts an option
    // before the subcommand in the --dpi=150 form, while the next one puts options between and
    // after the operands with separate values.
    EXPECT_EQ(RunCommand({"--dpi=150", "convert", "--", "-odd.pgm", "out.pgm"}, dir.Path()).status,
              0);
    EXPECT_EQ(dir.Read("out.pgm"), Pgm(1, 1, {7}));
    EXPECT_EQ(RunCommand({"convert", "out.pgm", "--time-limit", "5", "again.eps", "--dpi", "96"},
                         dir.Path())
                  .status,
              0);
    EXPECT_TRUE(dir.Exists("again.eps"));
}

// Status 0 means done, 1 that an input was not recognised, 2 that something failed. The rows run
// in order and depend on it: the first writes the ok.eps that later rows read.
TEST(CommandLine, ExitStatusByOutcome) {
    TempDir dir;
    dir.Write("two.pgm", Pgm(2, 2, {0x00, 0xFF, 0x80, 0x0A}));
    dir.Write("text.txt", "just some words\n");
    // The header promises 4 x 4 = 16 samples but only 2 follow, so the file is recognised as a
    // picture and then fails while its samples are read.
    dir.Write("short.pgm", "P5\n4 4\n255\n\x01\x02");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message; // in the error output; empty for none
    };
    const Case cases[] = {
        {{"convert", "two.pgm", "ok.eps"}, 0, ""},
        {{"info", "ok.eps"}, 0, ""},
        {{"convert", "text.txt", "no.eps"},
         1,
         "pixmora-eps: text.txt: not recognised (RESULT_NOT_RECOGNISED 0)\n"},
        {{"info", "text.txt"},
         1,
         "pixmora-eps: text.txt: not recognised (RESULT_NOT_RECOGNISED 0)\n"},
        {{"convert", "missing.pgm", "no.eps"}, 2, "(RESULT_FILE_OPEN -10)"},
        {{"info", "missing.eps"}, 2, "(RESULT_FILE_OPEN -10)"},
        {{"convert", "short.pgm", "no.eps"}, 2, "(RESULT_FILE_READ -7)"},
        {{"convert", "two.pgm", "ok.eps", "--codec", "NOSUCH"}, 2, "(RESULT_CODEC_MISSING -62)"},
        // Worst of several: not recognised and missing give 2; ok and not recognised give 1.
        {{"info", "ok.eps", "text.txt"}, 1, "text.txt: not recognised"},
        {{"info", "text.txt", "missing.eps", "ok.eps"}, 2, "missing.eps: "},
    };
    for (const Case& c : cases) {
        const CommandResult r = RunCommand(c.args, dir.Path());
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1] << "\n" << r.err;
        // An empty message is a check too: the error output must then be empty. Otherwise the text
        // only has to occur somewhere in it.
        if (*c.message == '\0') {
            EXPECT_EQ(r.err, "") << c.args[1];
        } else {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args[1] << "\n" << r.err;
        }
    }
    // Every row that names no.eps as its output fails, so the file must not exist after the loop.
    EXPECT_FALSE(dir.Exists("no.eps"));
}

} // namespace
} // namespace PixmoraTest
