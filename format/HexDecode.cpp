#include "format/HexDecode.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PIXMORA_HEX_X86 1
#endif

namespace Pixmora::Kernel::Codecs {

namespace {

constexpr int16_t SKIP = -1;

// The value of each byte as a digit, or SKIP for PostScript's white space (NUL, tab, LF, FF, CR
// and blank). Digits and upper- and lower-case letters A to F have their hexadecimal values;
// every other byte is taken as a digit with the value of the upper-case arithmetic.
constexpr std::array<int16_t, 256> MakeDigitTable() {
    std::array<int16_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[c] = static_cast<int16_t>((c < 65 ? c - 48 : c - 55) & 0xFF);
    }
    for (int c = 'a'; c <= 'f'; ++c) {
        table[c] = static_cast<int16_t>(c - 'a' + 10);
    }
    for (const char c : {'\0', '\t', '\n', '\f', '\r', ' '}) {
        table[static_cast<uint8_t>(c)] = SKIP;
    }
    return table;
}

constexpr std::array<int16_t, 256> DIGITS = MakeDigitTable();

// A vector path decodes runs of digits from an even digit count, 32 text bytes at a time. Its
// answer for one chunk: the text bytes and the digits to take, and whether to hand back to the
// byte-at-a-time loop.
struct ChunkStep {
    uint32_t bytes;
    uint32_t digits;
    bool stop;
};

// From the chunk's mask of blanks and line breaks (bit i for byte i). The chunk's 16 decoded
// bytes are always stored; those past the digits taken are overwritten by later digits, since
// the request still wants at least 32 more.
inline ChunkStep StepFor(uint32_t skipMask) {
    if (skipMask == 0) {
        return {32, 32, false};
    }
    const auto prefix = static_cast<uint32_t>(__builtin_ctz(skipMask)); // digits before a skip
    if ((prefix & 1u) != 0) {
        // A pair split by blanks or line breaks: its first digit goes to the byte loop.
        return {prefix - 1, prefix - 1, true};
    }
    const uint32_t after = ~skipMask >> prefix; // bit 0 is the first skipped byte, so 0
    const uint32_t run = after == 0 ? 32 - prefix : static_cast<uint32_t>(__builtin_ctz(after));
    return {prefix + run, prefix, false};
}

using RunDecoder = size_t (*)(const uint8_t* text, size_t length, uint8_t* dest, uint32_t& digits,
                              uint32_t wanted);

#if defined(PIXMORA_HEX_X86)

// c - 48, less 7 more from 65 up and 32 more for a to f: the table's arithmetic on every lane.
inline __m128i DigitValuesSse2(__m128i text) {
    const __m128i fromA = _mm_cmpeq_epi8(_mm_max_epu8(text, _mm_set1_epi8(65)), text);
    // a to f: c - 'a' is at most 5 as an unsigned byte.
    const __m128i fromLowerA = _mm_sub_epi8(text, _mm_set1_epi8('a'));
    const __m128i lower = _mm_cmpeq_epi8(_mm_min_epu8(fromLowerA, _mm_set1_epi8(5)), fromLowerA);
    const __m128i less = _mm_or_si128(_mm_and_si128(fromA, _mm_set1_epi8(7)),
                                      _mm_and_si128(lower, _mm_set1_epi8(7 + 32)));
    return _mm_sub_epi8(_mm_sub_epi8(text, _mm_set1_epi8(48)), less);
}

// Each 16-bit lane holds a pair, its first digit in the low byte: (high & 15) << 4 | low, which
// is at most 0xFF, so that packing to bytes keeps it.
inline __m128i PairsSse2(__m128i values) {
    const __m128i high = _mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x000F)), 4);
    return _mm_or_si128(high, _mm_srli_epi16(values, 8));
}

inline uint32_t SkipMaskSse2(__m128i text) {
    // Tab, LF, FF and CR are 9, 10, 12 and 13: 9 to 13 but for 11.
    const __m128i fromTab = _mm_sub_epi8(text, _mm_set1_epi8(9));
    const __m128i controls =
        _mm_andnot_si128(_mm_cmpeq_epi8(text, _mm_set1_epi8(11)),
                         _mm_cmpeq_epi8(_mm_min_epu8(fromTab, _mm_set1_epi8(4)), fromTab));
    const __m128i skip = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(text, _mm_set1_epi8(' ')),
                                                   _mm_cmpeq_epi8(text, _mm_setzero_si128())),
                                      controls);
    return static_cast<uint32_t>(_mm_movemask_epi8(skip));
}

size_t DecodeRunsSse2(const uint8_t* text, size_t length, uint8_t* dest, uint32_t& digits,
                      uint32_t wanted) {
    uint32_t k = digits;
    size_t i = 0;
    while (length - i >= 32 && wanted - k >= 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 16));
        const uint32_t skipMask = SkipMaskSse2(a) | (SkipMaskSse2(b) << 16);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(dest + (k >> 1)),
            _mm_packus_epi16(PairsSse2(DigitValuesSse2(a)), PairsSse2(DigitValuesSse2(b))));
        const ChunkStep step = StepFor(skipMask);
        i += step.bytes;
        k += step.digits;
        if (step.stop) {
            break;
        }
    }
    digits = k;
    return i;
}

__attribute__((target("avx2"))) size_t DecodeRunsAvx2(const uint8_t* text, size_t length,
                                                      uint8_t* dest, uint32_t& digits,
                                                      uint32_t wanted) {
    // Blank, tab, LF, FF and CR are the only bytes below 128 that equal this table's entry at
    // their low nibble; bytes from 128 up look up 0 and match nothing but NUL, which is
    // compared apart (its low nibble is the blank's).
    const __m256i skipTable =
        _mm256_setr_epi8(' ', -128, -128, -128, -128, -128, -128, -128, -128, '\t', '\n', -128,
                         '\f', '\r', -128, -128, ' ', -128, -128, -128, -128, -128, -128, -128,
                         -128, '\t', '\n', -128, '\f', '\r', -128, -128);
    uint32_t k = digits;
    size_t i = 0;
    while (length - i >= 32 && wanted - k >= 32) {
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const auto skipMask = static_cast<uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(skipTable, in), in),
                            _mm256_cmpeq_epi8(in, _mm256_setzero_si256()))));
        const __m256i fromA = _mm256_cmpeq_epi8(_mm256_max_epu8(in, _mm256_set1_epi8(65)), in);
        const __m256i fromLowerA = _mm256_sub_epi8(in, _mm256_set1_epi8('a'));
        const __m256i lower =
            _mm256_cmpeq_epi8(_mm256_min_epu8(fromLowerA, _mm256_set1_epi8(5)), fromLowerA);
        const __m256i less = _mm256_or_si256(_mm256_and_si256(fromA, _mm256_set1_epi8(7)),
                                             _mm256_and_si256(lower, _mm256_set1_epi8(7 + 32)));
        const __m256i values = _mm256_sub_epi8(_mm256_sub_epi8(in, _mm256_set1_epi8(48)), less);
        const __m256i high =
            _mm256_slli_epi16(_mm256_and_si256(values, _mm256_set1_epi16(0x000F)), 4);
        const __m256i pairs = _mm256_or_si256(high, _mm256_srli_epi16(values, 8));
        // Packing works within each 128-bit half; the two halves' low quarters hold the bytes.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(pairs, pairs), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + (k >> 1)),
                         _mm256_castsi256_si128(packed));
        const ChunkStep step = StepFor(skipMask);
        i += step.bytes;
        k += step.digits;
        if (step.stop) {
            break;
        }
    }
    digits = k;
    return i;
}

#endif

// The vector path for a choice, or none.
RunDecoder RunDecoderFor(EpsHexPath path) {
#if defined(PIXMORA_HEX_X86)
    if (!EpsHexPathAvailable(path)) {
        return nullptr;
    }
    switch (path) {
    case EpsHexPath::Sse2:
        return &DecodeRunsSse2;
    case EpsHexPath::Avx2:
        return &DecodeRunsAvx2;
    default:
        return nullptr;
    }
#else
    (void)path;
    return nullptr;
#endif
}

size_t DecodeWith(RunDecoder runs, const uint8_t* text, size_t length, EpsHexProgress& progress) {
    // Locals, not the record's fields: the stores through dest could otherwise alias them.
    uint8_t* const dest = progress.dest;
    const uint32_t wanted = progress.wanted;
    uint32_t k = progress.digits;
    size_t i = 0;
    while (k < wanted && i < length) {
        if (runs != nullptr && (k & 1u) == 0 && length - i >= 32 && wanted - k >= 32) {
            const size_t taken = runs(text + i, length - i, dest, k, wanted);
            i += taken;
            if (taken > 0) {
                continue;
            }
        }
        // One byte: the first digit of a split pair, or the tail of a request or of the text.
        const int16_t value = DIGITS[text[i]];
        ++i;
        if (value != SKIP) {
            const auto digit = static_cast<uint8_t>(value);
            if ((k & 1u) == 0) {
                dest[k >> 1] = static_cast<uint8_t>(digit << 4);
            } else {
                dest[k >> 1] |= digit;
            }
            ++k;
        }
    }
    progress.digits = k;
    return i;
}

EpsHexPath BestPath() {
    static const EpsHexPath best = EpsHexPathAvailable(EpsHexPath::Avx2)   ? EpsHexPath::Avx2
                                   : EpsHexPathAvailable(EpsHexPath::Sse2) ? EpsHexPath::Sse2
                                                                           : EpsHexPath::Scalar;
    return best;
}

} // namespace

bool EpsHexPathAvailable(EpsHexPath path) {
    switch (path) {
    case EpsHexPath::Scalar:
        return true;
#if defined(PIXMORA_HEX_X86)
    case EpsHexPath::Sse2:
        return __builtin_cpu_supports("sse2");
    case EpsHexPath::Avx2:
        return __builtin_cpu_supports("avx2");
#endif
    default:
        return false;
    }
}

size_t EpsDecodeHexTextScalar(const uint8_t* text, size_t length, EpsHexProgress& progress) {
    return DecodeWith(nullptr, text, length, progress);
}

size_t EpsDecodeHexTextWith(EpsHexPath path, const uint8_t* text, size_t length,
                            EpsHexProgress& progress) {
    return DecodeWith(RunDecoderFor(path), text, length, progress);
}

size_t EpsDecodeHexText(const uint8_t* text, size_t length, EpsHexProgress& progress) {
    static const RunDecoder best = RunDecoderFor(BestPath());
    return DecodeWith(best, text, length, progress);
}

} // namespace Pixmora::Kernel::Codecs
