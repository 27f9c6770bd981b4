#pragma once

#include "codec/EpsConstants.h"

#include <cstddef>
#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// The fields of the 30-byte DOS EPS binary header that the section loaders use: unsigned 32-bit
// little-endian values; the checksum at byte 28 is not read.
struct DosHeaderFields {
    uint32_t uMagic = 0;
    uint32_t uPsOffset = 0;
    uint32_t uPsLength = 0;
    uint32_t uWmfOffset = 0;
    uint32_t uWmfLength = 0;
    uint32_t uTiffOffset = 0;
    uint32_t uTiffLength = 0;
};

inline uint32_t ReadLittleEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

inline DosHeaderFields ReadDosHeaderFields(const uint8_t (&header)[EPS_DOS_HEADER_SIZE]) {
    DosHeaderFields fields;
    fields.uMagic = ReadLittleEndian32(header + 0);
    fields.uPsOffset = ReadLittleEndian32(header + 4);
    fields.uPsLength = ReadLittleEndian32(header + 8);
    fields.uWmfOffset = ReadLittleEndian32(header + 12);
    fields.uWmfLength = ReadLittleEndian32(header + 16);
    fields.uTiffOffset = ReadLittleEndian32(header + 20);
    fields.uTiffLength = ReadLittleEndian32(header + 24);
    return fields;
}

} // namespace Pixmora::Kernel::Codecs
