#include "format/HexEncode.h"

#include "format/HexDigits.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Pixmora::Kernel::Codecs {

namespace {

#if defined(__SSE2__)

// The digit of each nibble lane: 48 + n, and 7 more for 10 to 15 (the letters A to F).
inline __m128i Digits(__m128i nibbles) {
    const __m128i letter = _mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9));
    return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8(48)),
                        _mm_and_si128(letter, _mm_set1_epi8(7)));
}

// Sixteen bytes to their thirty-two digits.
inline void EncodeSixteen(const uint8_t* bytes, char* out) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i low = _mm_and_si128(in, _mm_set1_epi8(0x0F));
    const __m128i high = _mm_and_si128(_mm_srli_epi16(in, 4), _mm_set1_epi8(0x0F));
    const __m128i highDigits = Digits(high);
    const __m128i lowDigits = Digits(low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(highDigits, lowDigits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                     _mm_unpackhi_epi8(highDigits, lowDigits));
}

#endif

} // namespace

void EpsEncodeHexScalar(const uint8_t* bytes, size_t count, char* out) {
    for (size_t i = 0; i < count; ++i) {
        const EpsHexPair digits = EPS_HEX_DIGITS[bytes[i]];
        out[2 * i] = digits.high;
        out[2 * i + 1] = digits.low;
    }
}

void EpsEncodeHex(const uint8_t* bytes, size_t count, char* out) {
#if defined(__SSE2__)
    if (count < 16) {
        EpsEncodeHexScalar(bytes, count, out);
        return;
    }
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        EncodeSixteen(bytes + i, out + 2 * i);
    }
    if (i < count) {
        // The last sixteen bytes again, overlapping what is done: the same digits land on the
        // same places, and nothing past the input is read.
        EncodeSixteen(bytes + count - 16, out + 2 * (count - 16));
    }
#else
    EpsEncodeHexScalar(bytes, count, out);
#endif
}

} // namespace Pixmora::Kernel::Codecs
