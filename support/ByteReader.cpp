/*
 * Reads a file descriptor through one heap buffer, of which the bytes from pos_ up to end_ are
 * still unread. Fill replaces the buffer's content, so it is called only once those bytes are used
 * up. Read empties the buffer first, then reads large remainders straight into the caller's
 * memory. Both paths add to consumed_, from which Remaining works out the caller's position.
 */
#include "support/ByteReader.h"

#include "host/Results.h"
#include "support/ResultError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Pixmora::Kernel::Codecs {

namespace {
constexpr size_t BUFFER_SIZE = 256 * 1024;
}

ByteReader::ByteReader(const std::string& path)
    : path_(path), buffer_(std::make_unique<uint8_t[]>(BUFFER_SIZE)) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        throw ResultError(RESULT_FILE_OPEN, path,
                          std::string("cannot open: ") + std::strerror(errno));
    }
    struct stat st {};
    // A pipe or device leaves size_ empty, so Remaining answers nullopt for it.
    if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        size_ = static_cast<uint64_t>(st.st_size);
    }
}

ByteReader::~ByteReader() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool ByteReader::Fill() {
    // Emptied before the read, so that the end of the file or an error leaves no stale bytes to
    // hand out.
    pos_ = 0;
    end_ = 0;
    for (;;) {
        const ssize_t n = read(fd_, buffer_.get(), BUFFER_SIZE);
        if (n > 0) {
            end_ = static_cast<size_t>(n);
            consumed_ += end_;
            return true;
        }
        if (n == 0) {
            return false;
        }
        if (errno != EINTR) {
            throw ResultError(RESULT_FILE_READ, path_,
                              std::string("cannot read: ") + std::strerror(errno));
        }
    }
}

size_t ByteReader::Read(uint8_t* out, size_t count) {
    size_t done = 0;
    const size_t buffered = std::min(count, end_ - pos_);
    std::memcpy(out, buffer_.get() + pos_, buffered);
    pos_ += buffered;
    done += buffered;
    // Large reads skip the buffer; small ones refill it.
    while (done < count) {
        const size_t want = count - done;
        // The buffer is drained by now, so reading past it keeps the bytes in order.
        if (want >= BUFFER_SIZE) {
            const ssize_t n = read(fd_, out + done, want);
            if (n > 0) {
                done += static_cast<size_t>(n);
                consumed_ += static_cast<uint64_t>(n);
                continue;
            }
            if (n == 0) {
                break;
            }
            if (errno == EINTR) {
                continue;
            }
            throw ResultError(RESULT_FILE_READ, path_,
                              std::string("cannot read: ") + std::strerror(errno));
        }
        if (!Fill()) {
            break;
        }
        const size_t take = std::min(want, end_);
        std::memcpy(out + done, buffer_.get(), take);
        pos_ = take;
        done += take;
    }
    return done;
}

std::optional<uint64_t> ByteReader::Remaining() const {
    if (!size_) {
        return std::nullopt;
    }
    // consumed_ runs ahead by the unread bytes: after a fill of 262144 with 100 taken, the
    // position is 262144 - 262044 = 100.
    const uint64_t position = consumed_ - (end_ - pos_);
    // A file that grew after it was opened can put the position past size_; the answer is then 0,
    // not a wrapped difference.
    return *size_ > position ? *size_ - position : 0;
}

} // namespace Pixmora::Kernel::Codecs
