#pragma once

#include "host/KernelObject.h"
#include "host/Redirects.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Pixmora::Kernel::Codecs {

// The bytes the statement reader takes from a stream. Exact: one Read call per byte and a Seek
// back for a byte given back, so the stream stands where the reader does at every moment.
// Read ahead: blocks of growing size, so that a header of a few hundred bytes costs one small
// read and a large page a few large ones; the stream stands where the reader does only once
// Settle has put it there. A short Read is the end of the stream in both.
class StatementInput {
public:
    // The exact input over `fd`, from its current position.
    StatementInput(KernelCodecsRedirects& redirects, KernelStream* fd);
    // The read-ahead input over `fd`, which stands at `start`. Exact when no block can be had.
    StatementInput(KernelCodecsRedirects& redirects, KernelStream* fd, int64_t start);

    StatementInput(const StatementInput&) = delete;
    StatementInput& operator=(const StatementInput&) = delete;

    // The next byte, or false at the end of the stream.
    bool Next(uint8_t& c) {
        if (next_ < filled_) {
            c = block_[next_++];
            return true;
        }
        return Fill(c);
    }

    // The bytes read ahead and not yet taken (none in the exact input), and taking `n` of them.
    const uint8_t* Ahead(size_t& count) const {
        count = filled_ - next_;
        return block_.get() + next_;
    }
    void Skip(size_t n) { next_ += n; }

    // Gives back the byte Next gave last, which the next Next gives again.
    void GiveBack();

    // Puts the stream just after the last byte taken and not given back.
    void Settle();

private:
    bool Fill(uint8_t& c);

    KernelCodecsRedirects& redirects_;
    KernelStream* fd_;
    std::unique_ptr<uint8_t[]> block_;
    size_t capacity_ = 0;    // of block_; 0 in the exact input
    size_t nextBlock_ = 0;   // the size of the next read ahead
    size_t filled_ = 0;      // bytes of block_ the last read delivered
    size_t next_ = 0;        // the next byte of block_ to take
    int64_t blockStart_ = 0; // the stream position of block_[0]
    bool ended_ = false;     // a read came short: nothing more will come
};

} // namespace Pixmora::Kernel::Codecs
