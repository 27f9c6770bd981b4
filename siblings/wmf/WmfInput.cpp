/*
 * Feeds a metafile to libwmf byte by byte from a 64 KiB window of the stream. Read calls Fill to
 * reload the window at position_ when that lies outside it; Seek only moves position_, so a jump
 * within the window costs no stream read.
 */
#include "siblings/wmf/WmfInput.h"

#include <algorithm>
#include <cstdio>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {
constexpr size_t kBufferSize = 64 * 1024;
}

WmfInput::WmfInput(StreamReader& reader, uint64_t length)
    : reader_(reader), length_(length), buffer_(kBufferSize) {}

bool WmfInput::Fill() {
    // A kept exception blocks further stream reads until Rethrow has taken it.
    if (pending_ || position_ >= length_) {
        return false;
    }
    try {
        const size_t want =
            static_cast<size_t>(std::min<uint64_t>(buffer_.size(), length_ - position_));
        bufferStart_ = position_;
        bufferFill_ = reader_.ReadAt(position_, buffer_.data(), want);
    } catch (...) {
        pending_ = std::current_exception();
        bufferFill_ = 0;
    }
    return bufferFill_ > 0;
}

int WmfInput::Read(void* context) {
    auto* self = static_cast<WmfInput*>(context);
    // The first test keeps the unsigned subtraction from wrapping after a backward seek.
    const bool buffered = self->position_ >= self->bufferStart_ &&
                          self->position_ - self->bufferStart_ < self->bufferFill_;
    if (!buffered && !self->Fill()) {
        return EOF;
    }
    // With the window at 65536 and position_ at 70000, the index is 4464.
    const uint8_t byte = self->buffer_[static_cast<size_t>(self->position_ - self->bufferStart_)];
    ++self->position_;
    return byte;
}

int WmfInput::Seek(void* context, long position) {
    auto* self = static_cast<WmfInput*>(context);
    // The end itself is a valid target; the next Read there answers EOF.
    if (position < 0 || static_cast<uint64_t>(position) > self->length_) {
        return -1;
    }
    self->position_ = static_cast<uint64_t>(position);
    return 0;
}

long WmfInput::Tell(void* context) {
    return static_cast<long>(static_cast<WmfInput*>(context)->position_);
}

void WmfInput::Rethrow() {
    if (pending_) {
        std::exception_ptr error = pending_;
        pending_ = nullptr;
        std::rethrow_exception(error);
    }
}

} // namespace Pixmora::Kernel::Codecs::Siblings
