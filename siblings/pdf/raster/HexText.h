#pragma once

#include <cstddef>
#include <cstdint>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// How hexadecimal text is read: by the ASCIIHexDecode filter (white space skipped, `>` ends the
// data, anything else is damage) or by readhexstring (every byte that is not a digit skipped).
enum class HexRule { Filter, String };

// What one call of DecodeHexText did.
struct HexStep {
    size_t consumed = 0; // text bytes taken
    size_t produced = 0; // bytes written
    bool ended = false;  // Filter: the `>` was taken
    bool damaged = false;
};

// Where a decoding stands between calls: a digit waiting for its pair.
struct HexPending {
    bool odd = false;
    uint8_t high = 0;
};

// Decodes text[0 .. length) into out[0 .. room) until either is used up or the data ends. Runs of
// digits go 32 text bytes at a time through vector instructions where the processor has them;
// `out` may be written up to 16 bytes past the count produced, within `room`.
HexStep DecodeHexText(const uint8_t* text, size_t length, uint8_t* out, size_t room, HexRule rule,
                      HexPending& pending);

// The same, one byte at a time: the reference that the vector path is held to.
HexStep DecodeHexTextScalar(const uint8_t* text, size_t length, uint8_t* out, size_t room,
                            HexRule rule, HexPending& pending);

// The hexadecimal digits (both cases) in text[0 .. length), 16 bytes at a time where the
// processor can.
size_t CountHexDigits(const uint8_t* text, size_t length);

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
