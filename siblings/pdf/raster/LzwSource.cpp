#include "siblings/pdf/raster/LzwSource.h"

#include <algorithm>
#include <cstring>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

namespace {

constexpr uint32_t kClear = 256;
constexpr uint32_t kEnd = 257;

} // namespace

void LzwSource::Reset() {
    width_ = 9;
    next_ = 258;
    previous_ = -1;
}

bool LzwSource::NextCode(uint32_t& code) {
    while (bitCount_ < static_cast<int>(width_)) {
        if (!input_.Refill()) {
            return false;
        }
        bits_ = (bits_ << 8) | *input_.Data();
        input_.Consume(1);
        bitCount_ += 8;
    }
    bitCount_ -= static_cast<int>(width_);
    code = (bits_ >> bitCount_) & ((1u << width_) - 1);
    return true;
}

uint8_t LzwSource::Expand(uint32_t code) {
    // Strings of codes below 256 are their byte; the others walk back through their prefixes.
    const size_t n = code < 256 ? 1 : length_[code];
    size_t at = n;
    while (code >= 256) {
        pending_[--at] = suffix_[code];
        code = prefix_[code];
    }
    pending_[--at] = static_cast<uint8_t>(code);
    pendingPos_ = 0;
    pendingEnd_ = n;
    return pending_[0];
}

size_t LzwSource::Read(std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        if (pendingPos_ < pendingEnd_) {
            const size_t n = std::min(out.size() - done, pendingEnd_ - pendingPos_);
            std::memcpy(out.data() + done, pending_.data() + pendingPos_, n);
            pendingPos_ += n;
            done += n;
            continue;
        }
        if (Stopped()) {
            break;
        }
        uint32_t code = 0;
        if (!NextCode(code)) {
            Stop(input_.BelowStatus());
            break;
        }
        if (code == kClear) {
            Reset();
            continue;
        }
        if (code == kEnd) {
            Stop(SourceStatus::End);
            break;
        }
        if (previous_ < 0) {
            if (code >= 256) {
                Stop(SourceStatus::Damaged);
                break;
            }
            Expand(code);
            previous_ = static_cast<int32_t>(code);
            continue;
        }
        uint8_t first = 0;
        if (code < next_) {
            first = Expand(code);
        } else if (code == next_ && next_ < kCodes) {
            // The code being defined: the previous string and its own first byte.
            const uint8_t head = Expand(static_cast<uint32_t>(previous_));
            pending_[pendingEnd_++] = head;
            first = head;
        } else {
            Stop(SourceStatus::Damaged);
            break;
        }
        if (next_ < kCodes) {
            const auto p = static_cast<uint32_t>(previous_);
            prefix_[next_] = static_cast<uint16_t>(p);
            suffix_[next_] = first;
            length_[next_] = static_cast<uint16_t>((p < 256 ? 1 : length_[p]) + 1);
            ++next_;
            if (next_ + early_ >= (1u << width_) && width_ < 12) {
                ++width_;
            }
        }
        previous_ = static_cast<int32_t>(code);
    }
    return done;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
