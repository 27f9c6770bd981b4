#include "cli/AtomicOutput.h"

#include "cli/CliError.h"
#include "cli/PendingFiles.h"
#include "host/Results.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace PixmoraCli {

using namespace Pixmora::Kernel;

namespace {

extern "C" void RemovePendingAndDie(int signal) {
    PendingFiles::RemoveAll();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void InstallHandlers() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            // A signal the caller ignores (nohup, a background job) stays ignored.
            struct sigaction previous {};
            if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
                continue;
            }
            struct sigaction action {};
            action.sa_handler = RemovePendingAndDie;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, nullptr);
        }
    });
}

// The process's umask, read before main() while there is one thread: reading it means setting
// it, and a file another thread created meanwhile would get the wrong permissions.
const mode_t processUmask = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}();

// Blocks SIGINT, SIGTERM and SIGHUP in this thread while it lives, so that a signal cannot come
// between making a named file and registering it.
class PendingSignalsBlocked {
public:
    PendingSignalsBlocked() {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGINT);
        sigaddset(&block, SIGTERM);
        sigaddset(&block, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &block, &previous_);
    }
    ~PendingSignalsBlocked() {
        const int error = errno;
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        errno = error;
    }
    PendingSignalsBlocked(const PendingSignalsBlocked&) = delete;
    PendingSignalsBlocked& operator=(const PendingSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

// A file without a name is linked in through /proc/self/fd/N; linkat's AT_EMPTY_PATH would need
// a capability. Without /proc, files get names from the start.
bool CanLinkUnnamed() {
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can;
}

// The stream's buffer, kept by each thread for its next output: a megabyte allocated and freed
// for every file costs a mapping, its page faults and an unmapping that stops every other thread
// of the process for a moment.
constexpr size_t STREAM_BUFFER = 1 << 20;
thread_local std::unique_ptr<char[]> spareBuffer;

std::unique_ptr<char[]> TakeBuffer() {
    if (spareBuffer != nullptr) {
        return std::move(spareBuffer);
    }
    return std::make_unique_for_overwrite<char[]>(STREAM_BUFFER);
}

void GiveBack(std::unique_ptr<char[]>& buffer) {
    if (spareBuffer == nullptr) {
        spareBuffer = std::move(buffer);
    }
    buffer.reset();
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string TemporaryPattern(const std::string& target) {
    std::string pattern = DirectoryOf(target);
    if (pattern.back() != '/') {
        pattern += '/';
    }
    return pattern + ".pixmora-eps-";
}

std::string SystemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

AtomicOutput::AtomicOutput(std::string target, Access access) : target_(std::move(target)) {
    InstallHandlers();
    if (access == Access::Stream && CanLinkUnnamed()) {
        fd_ = open(DirectoryOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            return;
        }
        // The file system has no unnamed files (or the directory is not there, which a named
        // file reports in the usual words).
    }
    CreateNamed();
}

void AtomicOutput::CreateNamed() {
    const std::string pattern = TemporaryPattern(target_) + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    {
        // The lock does for a thread that removes every pending file at once what the blocked
        // signals do for a handler.
        const PendingSignalsBlocked blocked;
        std::lock_guard lock(PendingFiles::CreationMutex());
        fd_ = mkstemp(name.data());
        const int error = errno;
        if (fd_ >= 0) {
            temporary_ = name.data();
            pendingSlot_ = PendingFiles::Add(temporary_);
        }
        errno = error;
    }
    if (fd_ < 0) {
        throw CliError(RESULT_FILE_CREATE, target_, SystemError("cannot create a file beside it"));
    }
}

AtomicOutput::~AtomicOutput() {
    CloseStream();
    if (!committed_ && !temporary_.empty()) {
        unlink(temporary_.c_str());
    }
    PendingFiles::Remove(pendingSlot_);
}

std::FILE* AtomicOutput::Stream() {
    if (stream_ == nullptr && fd_ >= 0 && !committed_) {
        // The stream gets a copy of the descriptor: the file stays open here after the stream is
        // closed (which reports its last write), to be linked in.
        const int copy = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        stream_ = copy >= 0 ? fdopen(copy, "wb") : nullptr;
        if (stream_ == nullptr) {
            const int error = errno;
            if (copy >= 0) {
                close(copy);
            }
            errno = error;
            throw CliError(RESULT_FILE_CREATE, target_, SystemError("cannot write"));
        }
        // The C library sizes a buffer it allocates itself by the file system's block, whatever
        // size is asked: a large one must be given. It lives until the stream is closed.
        buffer_ = TakeBuffer();
        std::setvbuf(stream_, buffer_.get(), _IOFBF, STREAM_BUFFER);
    }
    return stream_;
}

void AtomicOutput::Reserve(uint64_t bytes) {
    if (fd_ >= 0 && bytes > 0 && bytes <= static_cast<uint64_t>(INT64_MAX)) {
        // KEEP_SIZE: the size still grows with what is written, so a write that fails part way
        // leaves no zeros at the end.
        (void)fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
    }
}

void AtomicOutput::CloseStream() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    GiveBack(buffer_);
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

void AtomicOutput::Commit(bool durable) {
    bool ok = true;
    int error = 0;
    const bool byName = stream_ == nullptr && !temporary_.empty();
    if (stream_ != nullptr) {
        ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
        error = errno;
        if (std::fclose(stream_) != 0 && ok) {
            ok = false;
            error = errno;
        }
        stream_ = nullptr;
        GiveBack(buffer_);
    }
    if (ok && durable) {
        if (byName) {
            // Written by name (a codec of the kernel), which may have made the file anew.
            const int fd = open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
            ok = fd >= 0 && fsync(fd) == 0;
            error = errno;
            if (fd >= 0) {
                close(fd);
            }
        } else {
            ok = fsync(fd_) == 0;
            error = errno;
        }
    }
    if (!ok) {
        errno = error != 0 ? error : EIO;
        throw CliError(RESULT_FILE_WRITE, target_, SystemError("cannot write"));
    }
    if (temporary_.empty()) {
        // Made with the usual permissions; linked in as the target where there is none yet.
        if (LinkAs(target_)) {
            Committed();
            return;
        }
        if (errno != EEXIST) {
            throw CliError(RESULT_FILE_WRITE, target_, SystemError("cannot replace"));
        }
        NameUnnamed();
    } else {
        // mkstemp makes the file private; an output gets what a newly created file would.
        chmod(temporary_.c_str(), 0666 & ~processUmask);
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        throw CliError(RESULT_FILE_WRITE, target_, SystemError("cannot replace"));
    }
    Committed();
}

bool AtomicOutput::LinkAs(const std::string& name) const {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

void AtomicOutput::NameUnnamed() {
    // linkat does not replace a file: the target's replacement gets a name of its own first, one
    // no other file has (the process's id and a count), registered like mkstemp's.
    static std::atomic<unsigned> count{0};
    const std::string prefix = TemporaryPattern(target_) + std::to_string(getpid()) + "-";
    int error = 0;
    {
        const PendingSignalsBlocked blocked;
        std::lock_guard lock(PendingFiles::CreationMutex());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = prefix + std::to_string(count.fetch_add(1));
            if (LinkAs(name)) {
                temporary_ = name;
                pendingSlot_ = PendingFiles::Add(temporary_);
                return;
            }
            error = errno;
            if (error != EEXIST) {
                break;
            }
        }
    }
    errno = error;
    throw CliError(RESULT_FILE_WRITE, target_, SystemError("cannot create a file beside it"));
}

void AtomicOutput::Committed() {
    committed_ = true;
    CloseStream();
    PendingFiles::Remove(pendingSlot_);
    pendingSlot_ = -1;
}

} // namespace PixmoraCli
