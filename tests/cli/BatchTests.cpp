// convert IN... -o DIR: exit status with mixed results, the order of the summary, refused
// output names, and no partial output or temporary file after a failure or SIGINT.

#include "CommandRunner.h"
#include "ImageFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace PixmoraTest {
namespace {

// Splits at newlines and drops them. A final newline adds no empty line, so "a\nb\n" gives two
// lines and an empty text gives none; the tests that count summary lines rely on this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Googletest makes a new fixture object for each test, so each starts with its own directory.
// Commands are run against that directory, which is why the tests use bare relative names.
class Batch : public ::testing::Test {
protected:
    // The limit caps the size of a file the command may write; left out, none is asked for.
    // NoPartialOutputAfterAFailure uses it to stand in for a full disk.
    CommandResult Run(const std::vector<std::string>& args,
                      std::optional<rlim_t> fileSizeLimit = std::nullopt) {
        return RunCommand(args, dir.Path(), fileSizeLimit);
    }
    void WriteGood(const std::string& name, int width = 3, int height = 2) {
        dir.Write(name, Pgm(width, height, Gradient(width, height)));
    }
    // The names in DIR, or nothing when it does not exist.
    std::vector<std::string> Outputs(const std::string& sub = "out") {
        struct stat st {};
        if (stat((dir / sub).c_str(), &st) != 0) {
            return {};
        }
        std::vector<std::string> names;
        // The iterator leaves out only "." and "..", so a leftover temporary file shows up here
        // even if its name starts with a dot. Its order is unspecified, hence the sort before
        // comparing.
        for (const auto& entry : std::filesystem::directory_iterator(dir / sub)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
};

// Status 1 stands for an input that is no picture, 2 for one that is missing or cut short, and the
// higher one wins: junk.eps with missing.eps gives 2. The good files are written in each case.
TEST_F(Batch, ExitStatusFollowsTheWorstFile) {
    struct Case {
        std::vector<std::string> inputs;
        int status;
        std::vector<std::string> written;
    } cases[] = {
        {{"a.pgm", "b.pgm"}, 0, {"a.png", "b.png"}},
        {{"a.pgm", "junk.eps", "b.pgm"}, 1, {"a.png", "b.png"}},
        {{"a.pgm", "missing.eps"}, 2, {"a.png"}},
        {{"junk.eps", "missing.eps", "b.pgm"}, 2, {"b.png"}},
        {{"truncated.pgm", "a.pgm"}, 2, {"a.png"}},
    };
    WriteGood("a.pgm");
    WriteGood("b.pgm");
    dir.Write("junk.eps", "not a picture\n");
    // The header promises 4 x 4 = 16 samples and only two follow, so the type is recognised but
    // decoding fails.
    dir.Write("truncated.pgm", "P5\n4 4\n255\nab");
    for (const Case& c : cases) {
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        args.insert(args.end(), {"-o", "out", "--jobs", "2"});
        const CommandResult r = Run(args);
        EXPECT_EQ(r.status, c.status) << c.inputs.front() << "\n" << r.err;
        EXPECT_EQ(Outputs(), c.written) << c.inputs.front();
        EXPECT_EQ(r.out, "");
        const std::vector<std::string> lines = Lines(r.err);
        // The summary line, then one line for each failure.
        const size_t failures = c.inputs.size() - c.written.size();
        // A run without failures must print the summary line alone. The assertion also protects
        // the use of lines[0] below.
        ASSERT_EQ(lines.size(), 1 + failures) << r.err;
        EXPECT_NE(lines[0].find(std::to_string(c.written.size()) + " of " +
                                std::to_string(c.inputs.size()) + " files converted to out"),
                  std::string::npos)
            << lines[0];
        // Without this, the outputs of one case would still be there when the next case lists the
        // directory.
        std::filesystem::remove_all(dir / "out");
    }
}

// Failures are listed in the order the files were given, however the jobs finished.
TEST_F(Batch, SummaryListsFailuresInInputOrder) {
    std::vector<std::string> args = {"convert", "-o", "out", "--jobs", "4", "--to", "pgm"};
    std::vector<std::string> bad;
    for (int i = 0; i < 24; ++i) {
        // The names count down from f100 to f77, so the order given differs from the alphabetical
        // one: f97.eps is given before f79.eps but sorts after it. Every third file, starting with
        // the first, is bad: 8 of 24.
        const std::string name = "f" + std::to_string(100 - i) + (i % 3 == 0 ? ".eps" : ".pgm");
        if (i % 3 == 0) {
            dir.Write(name, "nothing here\n");
            bad.push_back(name);
        } else {
            WriteGood(name, 40 + i, 30);
        }
        args.push_back(name);
    }
    const CommandResult r = Run(args);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 1 + bad.size()) << r.err;
    EXPECT_NE(lines[0].find("16 of 24 files converted to out"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("; 8 failed:"), std::string::npos) << lines[0];
    for (size_t i = 0; i < bad.size(); ++i) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test:
        // two spaces, the input's name, a colon.
        EXPECT_EQ(lines[1 + i].rfind("  " + bad[i] + ": ", 0), 0u) << lines[1 + i];
    }
    EXPECT_EQ(Outputs().size(), 16u);
}

// Each output is what the one-file command writes.
TEST_F(Batch, OutputsAreThoseOfTheOneFileCommand) {
    WriteGood("a.pgm", 17, 9);
    // Both ways of converting start from this one EPS file, so any difference in the bytes comes
    // from the batch path and not from the input.
    ASSERT_EQ(Run({"convert", "a.pgm", "a.eps"}).status, 0);
    for (const char* to : {"png", "ppm", "pam", "eps", "tif"}) {
        const std::string single = std::string("single.") + to;
        ASSERT_EQ(Run({"convert", "a.eps", single}).status, 0) << to;
        const CommandResult r = Run({"convert", "a.eps", "-o", "out", "--to", to});
        ASSERT_EQ(r.status, 0) << to << r.err;
        EXPECT_EQ(dir.Read(std::string("out/a.") + to), dir.Read(single)) << to;
    }
}

// Outputs that exist are replaced whole, by the stream writers' and the codecs' paths alike, and
// every output, new or replacing, gets the permissions a new file gets; nothing else is left in
// the directory.
TEST_F(Batch, ReplacesExistingOutputsWithTheUsualPermissions) {
    WriteGood("a.pgm", 5, 4);
    WriteGood("b.pgm", 7, 3);
    // A new file asked for with 0666 ends up as 0666 & ~027 = 0640, the mode checked below. The
    // command inherits the mask from this process, and the old one is put back at the end for the
    // tests that follow.
    const mode_t previous = umask(027);
    for (const char* to : {"png", "pgm", "eps"}) {
        const std::string a = std::string("out/a.") + to;
        const std::string b = std::string("out/b.") + to;
        std::filesystem::create_directories(dir / "out");
        dir.Write(a, "stale");
        // The old file's mode differs from the expected 0640, so keeping the mode of the replaced
        // file would show. Only out/a exists beforehand; out/b covers the new output in the same
        // run.
        chmod((dir / a).c_str(), 0600);
        const CommandResult r = Run({"convert", "a.pgm", "b.pgm", "-o", "out", "--to", to});
        EXPECT_EQ(r.status, 0) << to << r.err;
        ASSERT_EQ(Run({"convert", "a.pgm", std::string("one-a.") + to}).status, 0) << to;
        ASSERT_EQ(Run({"convert", "b.pgm", std::string("one-b.") + to}).status, 0) << to;
        EXPECT_EQ(dir.Read(a), dir.Read(std::string("one-a.") + to)) << to;
        EXPECT_EQ(dir.Read(b), dir.Read(std::string("one-b.") + to)) << to;
        EXPECT_EQ(Outputs(),
                  (std::vector<std::string>{std::string("a.") + to, std::string("b.") + to}));
        for (const std::string& name : {a, b}) {
            struct stat st {};
            ASSERT_EQ(stat((dir / name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_mode & 0777, 0640u) << name;
        }
        // The one-file command replaces its output the same way.
        dir.Write(a, "stale");
        // Now out/a is made from b.pgm, so it must equal out/b, which the batch made from the same
        // input.
        EXPECT_EQ(Run({"convert", "b.pgm", a}).status, 0) << to;
        EXPECT_EQ(dir.Read(a), dir.Read(b)) << to;
        EXPECT_EQ(Outputs().size(), 2u) << to;
        std::filesystem::remove_all(dir / "out");
    }
    umask(previous);
}

// Many files at once into one directory: each is the one-file command's output, and the
// directory holds the outputs and nothing else.
TEST_F(Batch, ManyJobsLeaveOnlyTheOutputs) {
    std::vector<std::string> expected;
    for (int i = 0; i < 48; ++i) {
        const std::string name = "f" + std::to_string(i);
        // The sizes vary so that the jobs differ in length and the outputs from one another: for i
        // = 17 the width is 10 + 119 % 61 = 68 and the height 5 + 51 % 29 = 27.
        WriteGood(name + ".pgm", 10 + i * 7 % 61, 5 + i * 3 % 29);
        expected.push_back(name + ".png");
    }
    // Outputs() sorts as text, where f10.png comes before f2.png, so the expected names need the
    // same order.
    std::sort(expected.begin(), expected.end());
    const CommandResult r = Run({"convert", ".", "-o", "out", "--jobs", "8"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Outputs(), expected);
    // Three files, the first, one from the middle and the last, are compared byte by byte; for the
    // others only the name is checked.
    for (const char* name : {"f0", "f17", "f47"}) {
        ASSERT_EQ(Run({"convert", std::string(name) + ".pgm", std::string(name) + ".png"}).status,
                  0);
        EXPECT_EQ(dir.Read(std::string("out/") + name + ".png"),
                  dir.Read(std::string(name) + ".png"))
            << name;
    }
}

// In a directory given as input, links to files count as files; links to directories, and
// links that lead nowhere, do not.
TEST_F(Batch, LinksInADirectoryAreFollowed) {
    std::filesystem::create_directories(dir / "in/sub");
    WriteGood("in/a.pgm");
    WriteGood("b.pgm", 4, 4);
    // A relative target is resolved from the link's own directory, so "../b.pgm" means the file
    // beside "in". The output takes the link's name and the target's content, and b.pgm's 4 x 4
    // size sets it apart from a.pgm.
    std::filesystem::create_symlink("../b.pgm", dir / "in/link.pgm");
    std::filesystem::create_directory_symlink("sub", dir / "in/dirlink");
    std::filesystem::create_symlink("missing.pgm", dir / "in/dangling.pgm");
    const CommandResult r = Run({"convert", "in", "-o", "out", "--to", "pgm"});
    // Status 0 shows that the dangling link is passed over and not counted as a failed input.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Outputs(), (std::vector<std::string>{"a.pgm", "link.pgm"}));
    EXPECT_EQ(dir.Read("out/link.pgm"), dir.Read("b.pgm"));
}

// Outputs are named by the input's base name with the new extension, so x/a.pgm meets a.pgm, and
// b.PGM meets b.pgm. The same file given twice collides with itself, and an output may not fall on
// an input either.
TEST_F(Batch, RefusesOutputsThatCollideOrReplaceAnInput) {
    std::filesystem::create_directories(dir / "x");
    WriteGood("a.pgm");
    WriteGood("x/a.pgm");
    WriteGood("b.PGM");
    WriteGood("b.pgm");
    WriteGood("same.png");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"convert", "a.pgm", "x/a.pgm", "-o", "out"}, "would both be written to \"out/a.png\""},
        {{"convert", "b.pgm", "b.PGM", "-o", "out"}, "would both be written to \"out/b.png\""},
        {{"convert", "a.pgm", "a.pgm", "-o", "out"}, "would both be written"},
        {{"convert", "same.png", "-o", ".", "--to", "png"}, "is one of the inputs"},
        {{"convert", "x/a.pgm", "-o", "x", "--to", "pgm"}, "is one of the inputs"},
    };
    for (const Case& c : cases) {
        const CommandResult r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The refusal comes before any work: not even the output directory has been made.
        EXPECT_FALSE(dir.Exists("out")) << c.message;
    }
    // The last case would have written over its own input, so that input must still hold its
    // original bytes.
    EXPECT_EQ(dir.Read("x/a.pgm"), Pgm(3, 2, Gradient(3, 2)));
}

TEST_F(Batch, DirectoriesStandForTheirFiles) {
    std::filesystem::create_directories(dir / "in/sub");
    WriteGood("in/b.pgm");
    WriteGood("in/a.pgm");
    WriteGood("in/sub/c.pgm");
    dir.Write("in/.hidden.pgm", "x");
    // The output directory is made together with its missing parents. Neither the file in the
    // subdirectory nor the one with a leading dot is converted.
    const CommandResult r = Run({"convert", "in", "-o", "deep/er/out", "--to", "pgm"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Outputs("deep/er/out"), (std::vector<std::string>{"a.pgm", "b.pgm"}));

    // Root can read a directory whatever its mode bits say, so the unreadable case can be set up
    // only for other users.
    if (geteuid() != 0) {
        std::filesystem::create_directories(dir / "locked");
        chmod((dir / "locked").c_str(), 0);
        const CommandResult locked = Run({"convert", "locked", "in/a.pgm", "-o", "out"});
        // The permissions come back before the checks, so the directory is accessible again
        // whatever they find.
        chmod((dir / "locked").c_str(), 0700);
        EXPECT_EQ(locked.status, 2);
        EXPECT_NE(locked.err.find("locked: cannot read the directory"), std::string::npos)
            << locked.err;
        // The unreadable directory raises the status but does not stop the other input from being
        // converted.
        EXPECT_EQ(Outputs(), (std::vector<std::string>{"a.png"}));
    }
    dir.Write("file", "");
    // "file" is a regular file, so no directory can be made below it.
    const CommandResult notDir = Run({"convert", "in/a.pgm", "-o", "file/out"});
    EXPECT_EQ(notDir.status, 2);
    EXPECT_NE(notDir.err.find("cannot make the output directory"), std::string::npos) << notDir.err;
}

// A file that does not fit the disk (here a file size limit) fails alone and leaves nothing.
TEST_F(Batch, NoPartialOutputAfterAFailure) {
    WriteGood("small1.pgm", 8, 8);
    // 400 x 400 samples take 160000 bytes, well over the 65536 allowed, while 8 x 8 takes 64 and a
    // header. Writing PGM keeps the samples uncompressed, so the sizes are predictable. small2.pgm
    // comes after the failure to show that the batch goes on.
    WriteGood("big.pgm", 400, 400);
    WriteGood("small2.pgm", 8, 8);
    const CommandResult r =
        Run({"convert", "small1.pgm", "big.pgm", "small2.pgm", "-o", "out", "--to", "pgm"},
            rlim_t{64 * 1024});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("\n  big.pgm: out/big.pgm: cannot write"), std::string::npos) << r.err;
    EXPECT_EQ(Outputs(), (std::vector<std::string>{"small1.pgm", "small2.pgm"}));
}

// SIGINT: the file under way is finished, no other is started, nothing partial or temporary is
// left, the summary says how far it got, and the command ends by the signal. A FIFO holds the
// second file's reader until the test has sent the signal.
TEST_F(Batch, SigintStopsAfterTheFilesUnderWay) {
    WriteGood("a.pgm");
    // Opening a FIFO for reading blocks until something opens it for writing, which holds the
    // command at its second file.
    ASSERT_EQ(mkfifo((dir / "b.pgm").c_str(), 0600), 0);
    WriteGood("c.pgm");
    WriteGood("d.pgm");
    const std::string errPath = dir / "err.txt";
    const std::string command = PIXMORA_EPS_COMMAND;
    // The command is started by hand because the test needs its process id while it is still
    // running, to send the signal.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child leaves only by execl or _exit, so it never runs the parent's destructors or the
    // rest of the tests. If it fails to start, status 127 is a normal exit and the signal check
    // below fails.
    if (pid == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || chdir(dir.Path().c_str()) != 0) {
            _exit(127);
        }
        dup2(err, 2);
        // One job makes the order certain: b.pgm is not begun until a.pgm is finished. The closing
        // null is cast because a variadic call does not convert it to a pointer type.
        execl(command.c_str(), command.c_str(), "convert", "a.pgm", "b.pgm", "c.pgm", "d.pgm", "-o",
              "out", "--jobs", "1", "--no-progress", static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The first output's appearance shows that a.pgm is done. The deadline keeps a command that
    // never writes it from hanging the test here.
    while (!dir.Exists("out/a.png") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Now blocked opening b.pgm; the signal comes before it gets its bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Written by this thread and read by the feeder, so it has to be atomic.
    std::atomic<bool> exited{false};
    std::thread feeder([&] {
        // Each reader of the FIFO (the sniffer, then the decoder) gets a truncated PGM.
        while (!exited.load()) {
            // With O_NONBLOCK, opening the FIFO for writing fails at once when nobody is reading.
            // A blocking open could wait for ever after the command has ended, and join() would
            // never return.
            const int fd = open((dir / "b.pgm").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                // The 13 bytes are 11 of header and 2 samples, where 9 x 9 needs 81. So b.pgm
                // fails, which is the "1 failed" of the summary.
                [[maybe_unused]] const ssize_t n = write(fd, "P5\n9 9\n255\nxy", 13);
                close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    int status = 0;
    // The feeder must keep running until the command has ended, since the command may open the
    // FIFO more than once; only then is it told to stop and joined.
    waitpid(pid, &status, 0);
    exited.store(true);
    feeder.join();
    // WIFSIGNALED holds only if the signal itself ended the process; catching it and returning an
    // exit status would not pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(Outputs(), (std::vector<std::string>{"a.png"}));
    const std::string err = dir.Read("err.txt");
    EXPECT_NE(err.find("interrupted by SIGINT after 2 of 4 files (1 converted to out, 1 failed, "
                       "2 not started)"),
              std::string::npos)
        << err;
}

// Each command line is wrong in one way: a bad value, an option with the wrong command or form, or
// a missing operand. Type names are matched by case, so "PNG" is refused, and so is a number with
// trailing text such as "2x".
TEST_F(Batch, OptionsThatDoNotFitAreRefused) {
    WriteGood("a.pgm");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"convert", "a.pgm", "-o", "out", "--to", "gif"}, "--to needs an output type"},
        {{"convert", "a.pgm", "-o", "out", "--to", "PNG"}, "--to needs an output type"},
        {{"convert", "a.pgm", "-o", "out", "--jobs", "0"}, "--jobs needs a whole number"},
        {{"convert", "a.pgm", "-o", "out", "--jobs", "2x"}, "--jobs needs a whole number"},
        {{"convert", "a.pgm", "b.png", "--jobs", "2"}, "--jobs needs convert IN... -o DIR"},
        {{"convert", "a.pgm", "b.png", "--to", "png"}, "--to belongs to convert -o DIR"},
        {{"convert", "-o", "out"}, "needs at least one input file"},
        {{"info", "a.pgm", "-o", "out"}, "-o belongs to convert"},
        {{"info", "a.pgm", "--progress"}, "--progress belongs to convert -o DIR"},
        {{"convert", "a.pgm", "b.png", "-s", "64"}, "-s belongs to thumbnail"},
        {{"thumbnail", "a.pgm"}, "thumbnail needs an input and an output file"},
        {{"thumbnail", "-s", "0", "a.pgm", "b.png"}, "-s needs a whole number"},
    };
    for (const Case& c : cases) {
        const CommandResult r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(dir.Exists("out"));
    }
}

// The manual page names every option --help names, and the completion offers it.
TEST(Manual, NamesEveryOptionOfTheHelp) {
    const CommandResult help = RunCommand({"--help"}, ".");
    ASSERT_EQ(help.status, 0);
    std::ifstream manFile(std::string(PIXMORA_SOURCE_DIR) + "/share/pixmora-eps.1");
    std::ifstream completionFile(std::string(PIXMORA_SOURCE_DIR) +
                                 "/share/pixmora-eps.bash-completion");
    const std::string man((std::istreambuf_iterator<char>(manFile)), {});
    const std::string completion((std::istreambuf_iterator<char>(completionFile)), {});
    // A file that cannot be opened reads as an empty string, so this tells a missing page apart
    // from a page that lacks an option.
    ASSERT_FALSE(man.empty());
    size_t options = 0;
    // The search goes on two characters after each match, past the dashes just found. The single
    // dash inside a name such as --no-progress does not start another match.
    for (size_t at = help.out.find("--"); at != std::string::npos;
         at = help.out.find("--", at + 2)) {
        size_t end = at + 2;
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // may hold.
        while (end < help.out.size() &&
               (std::isalnum(static_cast<unsigned char>(help.out[end])) || help.out[end] == '-')) {
            ++end;
        }
        const std::string option = help.out.substr(at, end - at);
        // Two dashes with no name after them are not an option.
        if (option.size() <= 2) {
            continue;
        }
        ++options;
        // roff writes each '-' as "\-".
        std::string roff;
        // "--no-progress" becomes "\-\-no\-progress", the form searched for in the page.
        for (const char c : option) {
            roff += c == '-' ? std::string("\\-") : std::string(1, c);
        }
        EXPECT_NE(man.find(roff), std::string::npos) << option;
        // These two are required in the manual page but not in the completion.
        if (option != "--version" && option != "--help") {
            EXPECT_NE(completion.find(option), std::string::npos) << option;
        }
    }
    // Guards against a pass in which the loop found little or nothing to check. An option the help
    // mentions twice counts twice.
    EXPECT_GT(options, 10u);
}

} // namespace
} // namespace PixmoraTest
