#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace PixmoraCli {

// An output file that appears whole or not at all: everything is written to a temporary file
// beside the target (same directory, so the final rename stays on one file system), which
// Commit() renames over the target. Until then, on every failure, on destruction and on SIGINT,
// SIGTERM or SIGHUP, the temporary file is removed; several may be written at once, by as many
// threads (PendingFiles).
class AtomicOutput {
public:
    // Creates the temporary file; CliError (RESULT_FILE_CREATE) when it cannot be made.
    explicit AtomicOutput(std::string target);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    const std::string& Target() const { return target_; }
    // The temporary file's path, for writers that open it by name (the kernel's codecs).
    const std::string& TemporaryPath() const { return temporary_; }
    // A stdio stream on the temporary file, for the command's own writers; it stays owned here.
    std::FILE* Stream();

    // Writes out what is buffered, gives it the usual permissions and renames it over the
    // target; with `durable`, first waits until the disk holds it (fsync). CliError
    // (RESULT_FILE_WRITE) on failure, and the target is untouched.
    void Commit(bool durable);

private:
    void CloseStream();

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    std::unique_ptr<char[]> buffer_; // the stream's: every way out closes the stream first
    bool committed_ = false;
    int pendingSlot_ = -1; // PendingFiles'
};

} // namespace PixmoraCli
