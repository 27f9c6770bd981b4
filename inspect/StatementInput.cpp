#include "inspect/StatementInput.h"

#include <algorithm>
#include <new>

namespace Pixmora::Kernel::Codecs {

namespace {

// The first read ahead holds the header of a file of the codec's own layout many times over;
// each later one doubles, up to the largest.
constexpr size_t FIRST_BLOCK = size_t{4} << 10;
constexpr size_t LARGEST_BLOCK = size_t{256} << 10;

} // namespace

StatementInput::StatementInput(KernelCodecsRedirects& redirects, KernelStream* fd)
    : redirects_(redirects), fd_(fd) {}

StatementInput::StatementInput(KernelCodecsRedirects& redirects, KernelStream* fd, int64_t start)
    : redirects_(redirects), fd_(fd), blockStart_(start) {
    block_.reset(new (std::nothrow) uint8_t[LARGEST_BLOCK]);
    if (block_ != nullptr) {
        capacity_ = LARGEST_BLOCK;
        nextBlock_ = FIRST_BLOCK;
    }
}

bool StatementInput::Fill(uint8_t& c) {
    if (capacity_ == 0) {
        // Exact: the byte goes straight to the caller.
        uint8_t byte = 0;
        if (redirects_.Read(fd_, &byte, 1) != 1) {
            return false;
        }
        c = byte;
        return true;
    }
    if (ended_) {
        return false;
    }
    blockStart_ += static_cast<int64_t>(filled_);
    const size_t wanted = nextBlock_;
    nextBlock_ = std::min(nextBlock_ * 2, capacity_);
    const uint32_t got = redirects_.Read(fd_, block_.get(), static_cast<int32_t>(wanted));
    filled_ = std::min<size_t>(got, wanted);
    next_ = 0;
    ended_ = filled_ < wanted;
    if (filled_ == 0) {
        return false;
    }
    c = block_[next_++];
    return true;
}

void StatementInput::GiveBack() {
    if (capacity_ == 0) {
        redirects_.Seek(fd_, -1, SEEK_FROM_CURRENT);
    } else if (next_ > 0) {
        --next_;
    }
}

void StatementInput::Settle() {
    if (capacity_ != 0 && next_ < filled_) {
        redirects_.Seek(fd_, blockStart_ + static_cast<int64_t>(next_), SEEK_FROM_START);
        // The stream now stands at the byte to take next: what follows it in the block is no
        // longer where the stream is, so the block is dropped.
        blockStart_ += static_cast<int64_t>(next_);
        filled_ = 0;
        next_ = 0;
        ended_ = false;
    }
}

} // namespace Pixmora::Kernel::Codecs
