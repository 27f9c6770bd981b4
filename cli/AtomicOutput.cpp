#include "cli/AtomicOutput.h"

#include "cli/CliError.h"
#include "cli/PendingFiles.h"
#include "host/Results.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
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

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string SystemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

AtomicOutput::AtomicOutput(std::string target) : target_(std::move(target)) {
    InstallHandlers();
    std::string pattern = DirectoryOf(target_);
    if (pattern.back() != '/') {
        pattern += '/';
    }
    pattern += ".pixmora-eps-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Blocked while the name is made, so that a signal cannot leave an unnamed file behind.
    sigset_t block, previous;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGHUP);
    // The lock does the same for a thread that removes every pending file at once.
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    {
        std::lock_guard lock(PendingFiles::CreationMutex());
        fd_ = mkstemp(name.data());
        const int error = errno;
        if (fd_ >= 0) {
            temporary_ = name.data();
            pendingSlot_ = PendingFiles::Add(temporary_);
        }
        errno = error;
    }
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (fd_ < 0) {
        errno = error;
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
    if (stream_ == nullptr && fd_ >= 0) {
        stream_ = fdopen(fd_, "wb");
        if (stream_ == nullptr) {
            throw CliError(RESULT_FILE_CREATE, target_, SystemError("cannot write"));
        }
        fd_ = -1; // the stream owns it now
        // The C library sizes a buffer it allocates itself by the file system's block, whatever
        // size is asked: a large one must be given. It lives until the stream is closed.
        static constexpr size_t BUFFER = 1 << 20;
        buffer_ = std::make_unique<char[]>(BUFFER);
        std::setvbuf(stream_, buffer_.get(), _IOFBF, BUFFER);
    }
    return stream_;
}

void AtomicOutput::CloseStream() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

void AtomicOutput::Commit(bool durable) {
    bool ok = true;
    int error = 0;
    if (stream_ != nullptr) {
        ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0 &&
             (!durable || fsync(fileno(stream_)) == 0);
        error = errno;
        if (std::fclose(stream_) != 0 && ok) {
            ok = false;
            error = errno;
        }
        stream_ = nullptr;
    } else {
        // Written by name (a codec of the kernel), which checked its own writes.
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
        if (durable) {
            const int fd = open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
            ok = fd >= 0 && fsync(fd) == 0;
            error = errno;
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    if (!ok) {
        errno = error != 0 ? error : EIO;
        throw CliError(RESULT_FILE_WRITE, target_, SystemError("cannot write"));
    }
    // mkstemp makes the file private; an output gets what a newly created file would.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temporary_.c_str(), 0666 & ~mask);
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        throw CliError(RESULT_FILE_WRITE, target_, SystemError("cannot replace"));
    }
    committed_ = true;
    PendingFiles::Remove(pendingSlot_);
    pendingSlot_ = -1;
}

} // namespace PixmoraCli
