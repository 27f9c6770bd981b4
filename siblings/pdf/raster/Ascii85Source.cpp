#include "siblings/pdf/raster/Ascii85Source.h"

#include "siblings/pdf/raster/TextClasses.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

namespace {

constexpr uint8_t kWhite = 0x80;
constexpr uint8_t kZ = 0x81;
constexpr uint8_t kTilde = 0x82;
constexpr uint8_t kOther = 0x83;

constexpr std::array<uint8_t, 256> MakeClasses() {
    std::array<uint8_t, 256> t = TextClasses(kOther, kWhite);
    for (int c = '!'; c <= 'u'; ++c) {
        t[c] = static_cast<uint8_t>(c - '!');
    }
    t['z'] = kZ;
    t['~'] = kTilde;
    return t;
}

constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

inline void StoreBigEndian(uint32_t v, uint8_t* p) {
    const uint32_t big = std::endian::native == std::endian::little ? __builtin_bswap32(v) : v;
    std::memcpy(p, &big, 4);
}

} // namespace

bool Ascii85Source::EmitGroup(size_t chars) {
    // A short last group stands for the bytes it would have had, padded with the largest digit.
    uint64_t value = 0;
    for (size_t i = 0; i < 5; ++i) {
        value = value * 85 + (i < chars ? group_[i] : 84);
    }
    if (value > 0xFFFFFFFFu) {
        Stop(SourceStatus::Damaged);
        return false;
    }
    StoreBigEndian(static_cast<uint32_t>(value), held_.data());
    heldPos_ = 0;
    heldEnd_ = chars - 1;
    groupChars_ = 0;
    return true;
}

bool Ascii85Source::DecodeSome(std::span<uint8_t> out, size_t& done) {
    const uint8_t* text = input_.Data();
    const size_t length = input_.Available();
    size_t i = 0;
    // The common case first: whole groups of five digits straight into the output.
    if (groupChars_ == 0 && !tilde_) {
        while (length - i >= 5 && out.size() - done >= 4) {
            // As many groups as the text at hand and the span both hold, with no bound to check
            // inside.
            const size_t groups = std::min((length - i) / 5, (out.size() - done) / 4);
            const uint8_t* at = text + i;
            uint8_t* to = out.data() + done;
            size_t g = 0;
            for (; g < groups; ++g, at += 5, to += 4) {
                const uint8_t a = kClasses[at[0]];
                const uint8_t b = kClasses[at[1]];
                const uint8_t c = kClasses[at[2]];
                const uint8_t d = kClasses[at[3]];
                const uint8_t e = kClasses[at[4]];
                if (((a | b | c | d | e) & 0x80) != 0) {
                    break;
                }
                // The five products are independent: no chain of multiplications.
                const uint64_t value = uint64_t{a} * (85u * 85 * 85 * 85) +
                                       uint64_t{b} * (85u * 85 * 85) + uint64_t{c} * (85u * 85) +
                                       uint64_t{d} * 85u + e;
                if (value > 0xFFFFFFFFu) {
                    input_.Consume(i + 5 * g);
                    Stop(SourceStatus::Damaged);
                    return false;
                }
                StoreBigEndian(static_cast<uint32_t>(value), to);
            }
            i += 5 * g;
            done += 4 * g;
            if (g == groups) {
                continue;
            }
            // Between groups, the line ends and `z` are taken here too; the rest (white space
            // inside a group, the end mark, damage) needs the byte loop.
            const uint8_t first = kClasses[text[i]];
            if (first == kWhite) {
                ++i;
                continue;
            }
            if (first == kZ) {
                StoreBigEndian(0, out.data() + done);
                done += 4;
                ++i;
                continue;
            }
            break;
        }
    }
    // Then one byte at a time until a group is complete or the text needs its own look.
    while (i < length && heldPos_ == heldEnd_ && done < out.size()) {
        const uint8_t v = kClasses[text[i++]];
        if (tilde_) {
            if (v == kWhite) {
                continue;
            }
            if (text[i - 1] != '>') {
                input_.Consume(i);
                Stop(SourceStatus::Damaged);
                return false;
            }
            input_.Consume(i);
            if (groupChars_ == 1) {
                Stop(SourceStatus::Damaged);
                return false;
            }
            if (groupChars_ > 0 && !EmitGroup(groupChars_)) {
                return false;
            }
            // The end: what the last group held still goes out.
            const size_t n = std::min(out.size() - done, heldEnd_ - heldPos_);
            std::copy_n(held_.data() + heldPos_, n, out.data() + done);
            heldPos_ += n;
            done += n;
            Stop(SourceStatus::End);
            return false;
        }
        if (v < 85) {
            group_[groupChars_++] = v;
            if (groupChars_ == 5) {
                if (!EmitGroup(5)) {
                    input_.Consume(i);
                    return false;
                }
                const size_t n = std::min(out.size() - done, size_t{4});
                std::copy_n(held_.data(), n, out.data() + done);
                heldPos_ = n;
                done += n;
                break;
            }
        } else if (v == kWhite) {
        } else if (v == kZ && groupChars_ == 0) {
            held_ = {0, 0, 0, 0};
            heldEnd_ = 4;
            const size_t n = std::min(out.size() - done, size_t{4});
            std::fill_n(out.data() + done, n, uint8_t{0});
            heldPos_ = n;
            done += n;
            break;
        } else if (v == kTilde) {
            tilde_ = true;
        } else {
            input_.Consume(i);
            Stop(SourceStatus::Damaged);
            return false;
        }
    }
    input_.Consume(i);
    return true;
}

size_t Ascii85Source::Read(std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        if (heldPos_ < heldEnd_) {
            const size_t n = std::min(out.size() - done, heldEnd_ - heldPos_);
            std::copy_n(held_.data() + heldPos_, n, out.data() + done);
            heldPos_ += n;
            done += n;
            continue;
        }
        if (Stopped()) {
            break;
        }
        if (!input_.Refill()) {
            // Text that ends without `~>`: a last group of two or more still counts; a group of
            // one digit, or a `~` without its `>`, is the filter's error.
            SourceStatus why = input_.BelowStatus();
            if (why == SourceStatus::End && (groupChars_ == 1 || tilde_)) {
                why = SourceStatus::Damaged;
            }
            if (why == SourceStatus::End && groupChars_ >= 2 && EmitGroup(groupChars_)) {
                Stop(why);
                continue;
            }
            Stop(why);
            break;
        }
        if (!DecodeSome(out, done)) {
            continue;
        }
    }
    return done;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
