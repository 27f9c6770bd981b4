#include "host/Redirects.h"
#include "kernel/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace Pixmora::Kernel {

static_assert(sizeof(off_t) >= 8, "FileStream needs 64-bit file offsets");

namespace {

constexpr int64_t kBufferSize = static_cast<int64_t>(FileStream::BUFFER_SIZE);
// A read of at least this much skips the buffer: filling the buffer first would only add a copy
// (and the buffer's page faults) to as many system calls.
constexpr int64_t kDirectRead = kBufferSize / 4;

// Moves `count` bytes with `move(done)` (a pread or pwrite of the rest from `done` on) until all
// moved, the file ended or a real error occurred; the count moved.
template <typename Move> int64_t Fully(int64_t count, Move&& move) {
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = move(done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += n;
    }
    return done;
}

int64_t ReadFully(int fd, uint8_t* buffer, int64_t count, int64_t offset) {
    return Fully(count, [&](int64_t done) {
        return ::pread(fd, buffer + done, static_cast<size_t>(count - done),
                       static_cast<off_t>(offset + done));
    });
}

int64_t WriteFully(int fd, const uint8_t* buffer, int64_t count, int64_t offset) {
    return Fully(count, [&](int64_t done) {
        return ::pwrite(fd, buffer + done, static_cast<size_t>(count - done),
                        static_cast<off_t>(offset + done));
    });
}

} // namespace

// One buffer serves both directions. It mirrors the file bytes [start, start + valid); the
// stream's position is start + cursor with cursor <= valid, and [dirtyBegin, dirtyEnd) are bytes
// written into the buffer but not yet to the file. Positional I/O (pread/pwrite) keeps the file
// descriptor's own offset out of the picture, so the position is always exact.
struct FileStream::Impl {
    int fd = -1;
    bool writable = false;
    bool writeFailed = false; // sticky: once data was lost, further writes report 0
    std::unique_ptr<uint8_t[]> buffer;
    int64_t start = 0;
    int64_t cursor = 0;
    int64_t valid = 0;
    int64_t dirtyBegin = 0;
    int64_t dirtyEnd = 0;

    int64_t Position() const { return start + cursor; }
    bool Dirty() const { return dirtyEnd > dirtyBegin; }

    bool WriteOutDirty() {
        if (!Dirty()) {
            return true;
        }
        const int64_t count = dirtyEnd - dirtyBegin;
        const bool ok =
            WriteFully(fd, buffer.get() + dirtyBegin, count, start + dirtyBegin) == count;
        dirtyBegin = dirtyEnd = 0;
        if (!ok) {
            writeFailed = true;
        }
        return ok;
    }

    // Writes out what is pending and empties the buffer at the current position.
    bool Drop() {
        const bool ok = WriteOutDirty();
        start = Position();
        cursor = valid = 0;
        return ok;
    }
};

std::unique_ptr<FileStream> FileStream::Open(const std::string& path, int32_t mode,
                                             int32_t access) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        return nullptr; // the system would open a shorter name than the one asked for
    }
    int flags = O_CLOEXEC;
    if (access == Codecs::ACCESS_READ) {
        flags |= O_RDONLY;
    } else if (access == Codecs::ACCESS_READ_WRITE) {
        flags |= O_RDWR;
    } else {
        return nullptr;
    }
    if (mode == Codecs::OPEN_MODE_CREATE) {
        // Emptying a file that may not be written makes no sense; refuse rather than guess.
        if (access != Codecs::ACCESS_READ_WRITE) {
            return nullptr;
        }
        flags |= O_CREAT | O_TRUNC;
    } else if (mode != Codecs::OPEN_MODE_OPEN) {
        return nullptr;
    }
    // Share codes have no counterpart on POSIX, where any process may open a file that is open
    // elsewhere; they are accepted and ignored by the redirect set.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<FileStream> stream(new (std::nothrow)
                                           FileStream(fd, access == Codecs::ACCESS_READ_WRITE));
    if (stream == nullptr || stream->impl_ == nullptr || stream->impl_->buffer == nullptr) {
        if (stream == nullptr) {
            ::close(fd);
        }
        return nullptr;
    }
    return stream;
}

FileStream::FileStream(int fd, bool writable) : impl_(new (std::nothrow) Impl) {
    if (impl_ == nullptr) {
        ::close(fd);
        return;
    }
    impl_->fd = fd;
    impl_->writable = writable;
    impl_->buffer.reset(new (std::nothrow) uint8_t[BUFFER_SIZE]);
}

FileStream::~FileStream() {
    if (impl_ == nullptr) {
        return;
    }
    impl_->WriteOutDirty();
    if (impl_->fd >= 0) {
        ::close(impl_->fd);
    }
}

uint32_t FileStream::Read(uint8_t* buffer, int32_t count) {
    if (count <= 0 || buffer == nullptr) {
        return 0;
    }
    Impl& s = *impl_;
    int64_t done = 0;
    const int64_t wanted = count;
    while (done < wanted) {
        if (s.cursor < s.valid) {
            const int64_t n = std::min(s.valid - s.cursor, wanted - done);
            std::memcpy(buffer + done, s.buffer.get() + s.cursor, static_cast<size_t>(n));
            s.cursor += n;
            done += n;
            continue;
        }
        // The buffer is used up here; pending bytes go out before it takes other data. A failed
        // write-out is remembered for the writer (writeFailed) and does not stop reading.
        s.Drop();
        const int64_t rest = wanted - done;
        if (wanted >= kDirectRead) {
            // A large read goes straight into the caller's memory, its rest too: a reader that
            // asks a buffer's worth at a time (the raster loader does) then has every later
            // block read in place, without a copy through this buffer, and so does the last
            // piece of a file that is read whole (the kernel's reading asks for what is left).
            const int64_t n = ReadFully(s.fd, buffer + done, rest, s.start);
            s.start += n;
            done += n;
            break;
        }
        s.valid = ReadFully(s.fd, s.buffer.get(), kBufferSize, s.start);
        if (s.valid == 0) {
            break;
        }
    }
    return static_cast<uint32_t>(done);
}

uint32_t FileStream::Write(const uint8_t* buffer, int32_t count) {
    if (count <= 0 || buffer == nullptr || !impl_->writable || impl_->writeFailed) {
        return 0;
    }
    Impl& s = *impl_;
    const int64_t wanted = count;
    if (wanted >= kBufferSize) {
        // A large write goes straight to the file; the buffer would only be copied through.
        if (!s.Drop()) {
            return 0;
        }
        const int64_t n = WriteFully(s.fd, buffer, wanted, s.start);
        s.start += n;
        if (n < wanted) {
            s.writeFailed = true;
        }
        return static_cast<uint32_t>(n);
    }
    int64_t done = 0;
    while (done < wanted) {
        if (s.cursor == kBufferSize && !s.Drop()) {
            break;
        }
        const int64_t n = std::min(kBufferSize - s.cursor, wanted - done);
        std::memcpy(s.buffer.get() + s.cursor, buffer + done, static_cast<size_t>(n));
        if (s.Dirty()) {
            s.dirtyBegin = std::min(s.dirtyBegin, s.cursor);
            s.dirtyEnd = std::max(s.dirtyEnd, s.cursor + n);
        } else {
            s.dirtyBegin = s.cursor;
            s.dirtyEnd = s.cursor + n;
        }
        s.cursor += n;
        s.valid = std::max(s.valid, s.cursor);
        done += n;
    }
    return static_cast<uint32_t>(done);
}

int64_t FileStream::Seek(int64_t offset, int32_t origin) {
    Impl& s = *impl_;
    const int64_t target = SeekTarget(
        offset, origin, s.Position(), std::numeric_limits<int64_t>::max(), [&s]() -> int64_t {
            struct stat st {};
            if (::fstat(s.fd, &st) != 0) {
                return -1;
            }
            // Bytes written into the buffer past the file's end count as written.
            return s.Dirty() ? std::max<int64_t>(st.st_size, s.start + s.dirtyEnd) : st.st_size;
        });
    if (target < 0) {
        return -1;
    }
    if (target >= s.start && target <= s.start + s.valid) {
        // Inside what the buffer holds: keep it.
        s.cursor = target - s.start;
        return target;
    }
    s.WriteOutDirty();
    s.start = target;
    s.cursor = s.valid = 0;
    return target;
}

bool FileStream::Flush() {
    Impl& s = *impl_;
    return s.WriteOutDirty() && !s.writeFailed;
}

} // namespace Pixmora::Kernel
