/*
 * Turns LZW codes of 9 to 12 bits, high bit first, back into bytes. NextPiece takes a code from
 * NextCode, has Expand write its string at the start of pending_ and passes that to Hold. Until
 * the table is full, a code that follows another also adds an entry: the previous string plus the
 * new string's first byte.
 */
#include "siblings/pdf/raster/LzwSource.h"

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

namespace {

constexpr uint32_t kClear = 256;
constexpr uint32_t kEnd = 257;

} // namespace

// Old table entries may stay, since NextPiece expands no code that has not been defined again.
void LzwSource::Reset() {
    width_ = 9;
    next_ = 258;
    previous_ = -1;
}

bool LzwSource::NextCode(uint32_t& code) {
    while (bitCount_ < static_cast<int>(width_)) {
        if (!Pull(input_)) {
            return false;
        }
        bits_ = (bits_ << 8) | *input_.Data();
        input_.Consume(1);
        bitCount_ += 8;
    }
    bitCount_ -= static_cast<int>(width_);
    // At width 9, bytes 0x80 0x0B leave 7 bits over: 0x800B >> 7 is 256. The mask drops bits of
    // earlier codes.
    code = (bits_ >> bitCount_) & ((1u << width_) - 1);
    return true;
}

size_t LzwSource::Expand(uint32_t code) {
    // Strings of codes below 256 are their byte; the others walk back through their prefixes.
    const size_t n = code < 256 ? 1 : length_[code];
    size_t at = n;
    while (code >= 256) {
        pending_[--at] = suffix_[code];
        code = prefix_[code];
    }
    pending_[--at] = static_cast<uint8_t>(code);
    return n;
}

bool LzwSource::NextPiece() {
    uint32_t code = 0;
    if (!NextCode(code)) {
        return false;
    }
    if (code == kClear) {
        Reset();
        return true;
    }
    if (code == kEnd) {
        Stop(SourceStatus::End);
        return false;
    }
    if (previous_ < 0) {
        if (code >= 256) {
            Stop(SourceStatus::Damaged);
            return false;
        }
        Hold(pending_.data(), Expand(code));
        previous_ = static_cast<int32_t>(code);
        return true;
    }
    size_t n = 0;
    if (code < next_) {
        n = Expand(code);
    } else if (code == next_ && next_ < kCodes) {
        // The code being defined: the previous string and its own first byte.
        n = Expand(static_cast<uint32_t>(previous_));
        // Right after a reset, codes 65 and 258 give "A", then "AA".
        pending_[n++] = pending_[0];
    } else {
        Stop(SourceStatus::Damaged);
        return false;
    }
    if (next_ < kCodes) {
        const auto p = static_cast<uint32_t>(previous_);
        prefix_[next_] = static_cast<uint16_t>(p);
        suffix_[next_] = pending_[0];
        length_[next_] = static_cast<uint16_t>((p < 256 ? 1 : length_[p]) + 1);
        ++next_;
        // With early_ at 1, defining entry 510 already widens codes to 10 bits; at 0 that waits
        // for entry 511.
        if (next_ + early_ >= (1u << width_) && width_ < 12) {
            ++width_;
        }
    }
    previous_ = static_cast<int32_t>(code);
    Hold(pending_.data(), n);
    return true;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
