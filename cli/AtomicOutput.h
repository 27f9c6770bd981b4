#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace PixmoraCli {

// An output file that appears whole or not at all: everything is written to a temporary file
// beside the target (same directory, so that it stays on one file system), which Commit() puts
// in the target's place. Until then, on every failure, on destruction and on SIGINT, SIGTERM or
// SIGHUP, the temporary file is removed; several may be written at once, by as many threads
// (PendingFiles).
//
// A file written through Stream() is, where the file system allows, one without a name
// (O_TMPFILE) that Commit() links in as the target: nothing to remove if the process dies, and
// one change to the directory instead of two, which matters when many threads write into one
// directory (the kernel takes the directory's lock for each). A target that exists already is
// replaced through a named temporary file and a rename, as are files written by name.
class AtomicOutput {
public:
    // How the output is written: through Stream(), or by a codec opening TemporaryPath().
    enum class Access { Stream, ByName };

    // Creates the temporary file; CliError (RESULT_FILE_CREATE) when it cannot be made.
    AtomicOutput(std::string target, Access access);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    const std::string& Target() const { return target_; }
    // The temporary file's path, for writers that open it by name (the kernel's codecs); only
    // with Access::ByName.
    const std::string& TemporaryPath() const { return temporary_; }
    // A stdio stream on the temporary file, for the command's own writers; it stays owned here.
    std::FILE* Stream();
    // Tells the file system how large the file will be, before it is written through Stream():
    // its blocks are then allocated at once instead of at the commit (which, replacing an
    // existing file, waits for them), and the writes run faster. A hint: a file system that
    // cannot preallocate just writes as usual. `bytes` should be the exact size, since space
    // beyond the end stays allocated.
    void Reserve(uint64_t bytes);

    // Writes out what is buffered, gives it the usual permissions and puts it in the target's
    // place; with `durable`, first waits until the disk holds it (fsync). CliError
    // (RESULT_FILE_WRITE) on failure, and the target is untouched.
    void Commit(bool durable);

private:
    void CreateNamed();
    void CloseStream();
    // For a file without a name: links it in as `name` (errno when it cannot), or under a
    // temporary name (CliError when it cannot).
    bool LinkAs(const std::string& name) const;
    void NameUnnamed();
    void Committed();

    std::string target_;
    std::string temporary_; // empty while the file has no name
    int fd_ = -1;           // the file itself; the stream writes through a copy of it
    std::FILE* stream_ = nullptr;
    std::unique_ptr<char[]> buffer_; // the stream's: every way out closes the stream first
    bool committed_ = false;
    int pendingSlot_ = -1; // PendingFiles'
};

} // namespace PixmoraCli
