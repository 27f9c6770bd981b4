/*
 * Moves whole files between disk and memory, with "-" standing for the standard streams. One loop
 * reads both files and standard input; it reports through its return value and errno, which
 * ReadFileBytes turns into a CliError. Writing to a path goes through AtomicOutput and ends with
 * Commit.
 */
#include "cli/FileBytes.h"

#include "cli/AtomicOutput.h"
#include "cli/CliError.h"
#include "host/Results.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace PixmoraCli {

using namespace Pixmora::Kernel;

namespace {

// What a file read whole may hold: a DOS EPS file's offsets reach no further, and a pipe that
// never ends must not take all memory.
constexpr size_t MOST_INPUT_BYTES = size_t{4} << 30;

// Reads `fd` to its end; false (errno set) on a read error or past MOST_INPUT_BYTES (EFBIG).
bool ReadAll(int fd, std::string& bytes) {
    char buffer[65536];
    for (;;) {
        // Tested before each read, so exactly 4 GiB still passes when the next read finds the end,
        // while one byte more fails. The string overshoots the limit by at most one buffer, 65,536
        // bytes.
        if (bytes.size() > MOST_INPUT_BYTES) {
            errno = EFBIG;
            return false;
        }
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace

std::string ReadFileBytes(const std::string& path) {
    std::string bytes;
    if (IsStandardStream(path)) {
        if (!ReadAll(STDIN_FILENO, bytes)) {
            throw CliError(RESULT_FILE_READ, "standard input",
                           std::string("cannot read it: ") + std::strerror(errno));
        }
        return bytes;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw CliError(RESULT_FILE_OPEN, path,
                       std::string("cannot open it: ") + std::strerror(errno));
    }
    const bool read = ReadAll(fd, bytes);
    // Saved before close, which may change errno.
    const int error = errno;
    close(fd);
    if (!read) {
        throw CliError(RESULT_FILE_READ, path,
                       std::string("cannot read it: ") + std::strerror(error));
    }
    return bytes;
}

void WriteFileBytes(const std::string& path, std::string_view bytes, bool durable) {
    if (IsStandardStream(path)) {
        // fwrite may only fill the buffer of stdout, so the flush is needed to see the real write
        // fail. `durable` plays no part on this path.
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
            std::fflush(stdout) != 0) {
            throw CliError(RESULT_FILE_WRITE, "standard output",
                           std::string("cannot write it: ") + std::strerror(errno));
        }
        return;
    }
    AtomicOutput output(path, AtomicOutput::Access::Stream);
    if (std::fwrite(bytes.data(), 1, bytes.size(), output.Stream()) != bytes.size()) {
        throw CliError(RESULT_FILE_WRITE, path,
                       std::string("cannot write it: ") + std::strerror(errno));
    }
    // Reached only when the stream took every byte; a short write throws first.
    output.Commit(durable);
}

} // namespace PixmoraCli
