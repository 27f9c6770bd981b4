#include "host/Redirects.h"
#include "kernel/Streams.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace Pixmora::Kernel {

MemoryStream::MemoryStream(std::shared_ptr<std::vector<uint8_t>> bytes, bool writable)
    : bytes_(bytes != nullptr ? std::move(bytes) : std::make_shared<std::vector<uint8_t>>()),
      writable_(writable) {}

MemoryStream::~MemoryStream() = default;

uint32_t MemoryStream::Read(uint8_t* buffer, int32_t count) {
    const auto size = static_cast<int64_t>(bytes_->size());
    if (count <= 0 || buffer == nullptr || position_ >= size) {
        return 0;
    }
    const int64_t n = std::min<int64_t>(count, size - position_);
    std::memcpy(buffer, bytes_->data() + position_, static_cast<size_t>(n));
    position_ += n;
    return static_cast<uint32_t>(n);
}

uint32_t MemoryStream::Write(const uint8_t* buffer, int32_t count) {
    if (count <= 0 || buffer == nullptr || !writable_) {
        return 0;
    }
    const int64_t end = position_ + count; // position_ <= INT64_MAX / 2 (Seek), no overflow
    if (static_cast<uint64_t>(end) > bytes_->max_size()) {
        return 0;
    }
    const auto size = static_cast<int64_t>(bytes_->size());
    if (end > size) {
        try {
            if (position_ == size) {
                // Appending, the usual case: the bytes go in once, with no zeros first.
                bytes_->insert(bytes_->end(), buffer, buffer + count);
                position_ = end;
                return static_cast<uint32_t>(count);
            }
            // A write past the end fills the gap with zeros, as a file does.
            bytes_->resize(static_cast<size_t>(end));
        } catch (const std::bad_alloc&) {
            return 0;
        } catch (const std::length_error&) {
            return 0;
        }
    }
    std::memcpy(bytes_->data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return static_cast<uint32_t>(count);
}

int64_t MemoryStream::Seek(int64_t offset, int32_t origin) {
    // Positions stay far below the int64 range so that position + count never overflows.
    const int64_t target =
        SeekTarget(offset, origin, position_, std::numeric_limits<int64_t>::max() / 2,
                   [this] { return static_cast<int64_t>(bytes_->size()); });
    if (target < 0) {
        return -1;
    }
    position_ = target;
    return position_;
}

} // namespace Pixmora::Kernel
