#pragma once

#include <cstddef>
#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Where one request of EpsReadHexBytes stands: `digits` of `wanted` digits have been decoded into
// dest (two per byte, high nibble first); an odd count leaves the byte being assembled holding its
// high digit.
struct EpsHexProgress {
    uint8_t* dest = nullptr;
    uint32_t digits = 0;
    uint32_t wanted = 0;
};

// Takes bytes of text[0 .. length) until the request is complete or the text is used up, and
// returns how many it took; it stops right after the last digit wanted, never taking the blanks
// behind it. PostScript's white space (NUL, tab, LF, FF, CR, blank) is skipped; 0 to 9, A to F
// and a to f are the hexadecimal digits; any other byte c is a digit worth
// (c < 65 ? c - 48 : c - 55) mod 256, and a pair makes the byte (high x 16) mod 256 OR low.
// Runs of digits are decoded 32 at a time with the best vector instructions the processor has.
size_t EpsDecodeHexText(const uint8_t* text, size_t length, EpsHexProgress& progress);

// The same, one byte at a time through a table: the reference that the fast paths are held to.
size_t EpsDecodeHexTextScalar(const uint8_t* text, size_t length, EpsHexProgress& progress);

// The ways of decoding, so that tests and benchmarks can hold each to the reference.
enum class EpsHexPath { Scalar, Sse2, Avx2 };
// Whether this build and this processor can take the path.
bool EpsHexPathAvailable(EpsHexPath path);
// EpsDecodeHexText through the given path; the scalar one when it is not available.
size_t EpsDecodeHexTextWith(EpsHexPath path, const uint8_t* text, size_t length,
                            EpsHexProgress& progress);

} // namespace Pixmora::Kernel::Codecs
