#pragma once

#include <cstddef>
#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Writes the two upper-case hexadecimal digits of each of bytes[0 .. count) to out[0 .. 2 count),
// high nibble first, exactly as EPS_HEX_DIGITS gives them. Sixteen bytes at a time where the
// processor allows it.
void EpsEncodeHex(const uint8_t* bytes, size_t count, char* out);

// The same through the table, one byte at a time: the reference that the fast path is held to.
void EpsEncodeHexScalar(const uint8_t* bytes, size_t count, char* out);

} // namespace Pixmora::Kernel::Codecs
