#pragma once

#include <cstddef>
#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// The encoding PostScript's RunLengthDecode filter reads: a length byte n of 0 to 127 is
// followed by n + 1 bytes taken as they are, one of 129 to 255 by one byte repeated 257 - n
// times; 128 ends the data (EpsRunLengthEnd). Runs of three or more equal bytes are repeated,
// everything else goes literally, in pieces of at most 128 bytes.

// The most bytes EpsRunLengthEncode writes for `count` bytes: size the output by it.
constexpr size_t EpsRunLengthMaxOutput(size_t count) {
    return count + (count + 127) / 128 + 1;
}

// Encodes bytes[0 .. count) into out; returns the bytes written. Each call stands alone, so a
// caller may encode row by row.
size_t EpsRunLengthEncode(const uint8_t* bytes, size_t count, uint8_t* out);

inline constexpr uint8_t EpsRunLengthEnd = 128;

} // namespace Pixmora::Kernel::Codecs
