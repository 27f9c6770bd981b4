#include "siblings/pdf/raster/HexText.h"

#include "siblings/pdf/raster/TextClasses.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

namespace {

constexpr uint8_t kWhite = 16;
constexpr uint8_t kEnd = 17;
constexpr uint8_t kOther = 18;

// Each byte's value as a digit, or its class.
constexpr std::array<uint8_t, 256> MakeClasses() {
    std::array<uint8_t, 256> t = TextClasses(kOther, kWhite);
    for (int c = '0'; c <= '9'; ++c) {
        t[c] = static_cast<uint8_t>(c - '0');
    }
    for (int c = 'a'; c <= 'f'; ++c) {
        t[c] = static_cast<uint8_t>(c - 'a' + 10);
        t[c - 32] = static_cast<uint8_t>(c - 'a' + 10);
    }
    t['>'] = kEnd;
    return t;
}

constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

// One byte of text; false when the decoding stops at it (the end mark, damage or a full output).
inline bool TakeByte(uint8_t c, uint8_t* out, size_t room, HexRule rule, HexPending& pending,
                     HexStep& step) {
    const uint8_t v = kClasses[c];
    if (v < 16) {
        if (!pending.odd) {
            pending.high = v;
            pending.odd = true;
        } else {
            out[step.produced++] = static_cast<uint8_t>(pending.high << 4 | v);
            pending.odd = false;
        }
        ++step.consumed;
        return step.produced < room;
    }
    if (rule == HexRule::String || v == kWhite) {
        ++step.consumed;
        return true;
    }
    if (v == kEnd) {
        ++step.consumed;
        step.ended = true;
        // An odd digit before the end mark counts as followed by 0.
        if (pending.odd) {
            out[step.produced++] = static_cast<uint8_t>(pending.high << 4);
            pending.odd = false;
        }
        return false;
    }
    step.damaged = true;
    return false;
}

#if defined(__SSE2__)

inline __m128i InRange(__m128i x, char lo, char hi) {
    return _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(lo)), x),
                         _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(hi)), x));
}

// The hexadecimal digits among 16 bytes: 0xFF each.
inline __m128i DigitBytes(__m128i x) {
    const __m128i lower = _mm_or_si128(x, _mm_set1_epi8(0x20));
    return _mm_or_si128(InRange(x, '0', '9'), InRange(lower, 'a', 'f'));
}

// The same, a bit each.
inline uint32_t DigitMask(__m128i x) {
    return static_cast<uint32_t>(_mm_movemask_epi8(DigitBytes(x)));
}

// Decodes the 16 bytes' digits as 8 pairs, each 16-bit lane a pair (first digit low); returns the
// mask of digit bytes.
inline __m128i Pairs(__m128i x, uint32_t& digitMask) {
    const __m128i isDigit = InRange(x, '0', '9');
    const __m128i lower = _mm_or_si128(x, _mm_set1_epi8(0x20));
    const __m128i isLetter = InRange(lower, 'a', 'f');
    digitMask = DigitMask(x);
    const __m128i v =
        _mm_or_si128(_mm_and_si128(isDigit, _mm_sub_epi8(x, _mm_set1_epi8('0'))),
                     _mm_and_si128(isLetter, _mm_sub_epi8(lower, _mm_set1_epi8('a' - 10))));
    const __m128i high = _mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x00FF)), 4);
    return _mm_or_si128(high, _mm_srli_epi16(v, 8));
}

inline uint32_t WhiteMask(__m128i x) {
    __m128i w = _mm_cmpeq_epi8(x, _mm_set1_epi8(' '));
    w = _mm_or_si128(w, _mm_cmpeq_epi8(x, _mm_set1_epi8('\n')));
    w = _mm_or_si128(w, _mm_cmpeq_epi8(x, _mm_set1_epi8('\r')));
    w = _mm_or_si128(w, _mm_cmpeq_epi8(x, _mm_set1_epi8('\t')));
    w = _mm_or_si128(w, _mm_cmpeq_epi8(x, _mm_set1_epi8('\f')));
    w = _mm_or_si128(w, _mm_cmpeq_epi8(x, _mm_setzero_si128()));
    return static_cast<uint32_t>(_mm_movemask_epi8(w));
}

// Whole pairs of digits from an even position, 32 text bytes at a time, and the white space
// behind them; stops where the byte loop must look (a pair split by white space, another byte,
// the end of the text or of the room).
void DecodeRuns(const uint8_t* text, size_t length, uint8_t* out, size_t room, HexRule rule,
                HexStep& step) {
    while (length - step.consumed >= 32 && room - step.produced >= 16) {
        const uint8_t* p = text + step.consumed;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        uint32_t da = 0;
        uint32_t db = 0;
        const __m128i bytes = _mm_packus_epi16(Pairs(a, da), Pairs(b, db));
        const uint32_t digits = da | db << 16;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + step.produced), bytes);
        if (digits == 0xFFFFFFFFu) {
            step.consumed += 32;
            step.produced += 16;
            continue;
        }
        const auto prefix = static_cast<uint32_t>(__builtin_ctz(~digits));
        step.consumed += prefix & ~1u;
        step.produced += prefix >> 1;
        if ((prefix & 1u) != 0) {
            return;
        }
        // Skip what follows the digits when the rule lets it pass unseen.
        const uint32_t skippable =
            rule == HexRule::String ? ~digits : (WhiteMask(a) | WhiteMask(b) << 16);
        const uint32_t after = ~skippable >> prefix;
        const uint32_t run = after == 0 ? 32 - prefix : static_cast<uint32_t>(__builtin_ctz(after));
        if (run == 0) {
            return;
        }
        step.consumed += run;
    }
}

#endif

HexStep Decode(const uint8_t* text, size_t length, uint8_t* out, size_t room, HexRule rule,
               HexPending& pending, bool vector) {
    HexStep step;
    if (room == 0) {
        return step;
    }
    while (step.consumed < length) {
#if defined(__SSE2__)
        if (vector && !pending.odd && length - step.consumed >= 32 && room - step.produced >= 16) {
            const size_t before = step.consumed;
            DecodeRuns(text, length, out, room, rule, step);
            if (step.produced >= room) {
                break;
            }
            if (step.consumed != before) {
                continue;
            }
        }
#else
        (void)vector;
#endif
        if (!TakeByte(text[step.consumed], out, room, rule, pending, step)) {
            break;
        }
    }
    return step;
}

} // namespace

HexStep DecodeHexText(const uint8_t* text, size_t length, uint8_t* out, size_t room, HexRule rule,
                      HexPending& pending) {
    return Decode(text, length, out, room, rule, pending, true);
}

size_t CountHexDigits(const uint8_t* text, size_t length) {
    size_t count = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Each byte lane counts its digits (one less 0xFF each) for at most 255 steps, then the
    // lanes are summed.
    while (length - i >= 16) {
        const size_t steps = std::min<size_t>((length - i) / 16, 255);
        __m128i lanes = _mm_setzero_si128();
        for (size_t k = 0; k < steps; ++k, i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            lanes = _mm_sub_epi8(lanes, DigitBytes(x));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; i < length; ++i) {
        count += kClasses[text[i]] < 16 ? 1 : 0;
    }
    return count;
}

HexStep DecodeHexTextScalar(const uint8_t* text, size_t length, uint8_t* out, size_t room,
                            HexRule rule, HexPending& pending) {
    return Decode(text, length, out, room, rule, pending, false);
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
