/*
 * Runs the command under test in a forked child, with standard input from /dev/null and its output
 * and error sent to files, then waits for it and returns the exit status with both texts. All
 * calls share one temporary directory and a counter that numbers the capture files, so a later run
 * does not overwrite an earlier one's; calls must come one at a time.
 */
#include "CommandRunner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace PixmoraTest {

namespace {

std::string Slurp(const std::string& path) {
    const std::vector<uint8_t> bytes = Pixmora::Tests::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

CommandResult RunCommand(const std::vector<std::string>& args, const std::string& directory,
                         std::optional<rlim_t> fileSizeLimit) {
    static TempDir outputs("pixmora-cli-test"); // where the captured streams go
    static int counter = 0;
    const std::string outPath = outputs / ("out" + std::to_string(counter));
    const std::string errPath = outputs / ("err" + std::to_string(counter));
    ++counter;

    // Everything the child needs is prepared before fork: after it, only exec-safe calls.
    std::vector<std::string> words;
    words.emplace_back(PIXMORA_EPS_COMMAND);
    words.insert(words.end(), args.begin(), args.end());
    // argv points into the strings of words, so words must not change or go away before execv.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || chdir(directory.c_str()) != 0) {
            _exit(127);
        }
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (fileSizeLimit) {
            // An ignored signal stays ignored across execv, so the command sees a failed write; by
            // default SIGXFSZ would kill it.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {
                *fileSizeLimit, *fileSizeLimit
            };
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves the parent's buffers and exit handlers,
        // copied by fork, alone.
        _exit(127);
    }
    int status = 0;
    // Waits again when a signal interrupts waitpid.
    while (waitpid(pid, &status, 0) < 0) {
    }
    CommandResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    return result;
}

} // namespace PixmoraTest
