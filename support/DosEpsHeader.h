#pragma once

#include "host/Results.h"
#include "host/StreamGuard.h"

#include <cstddef>
#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// The first four bytes of a DOS EPS file, C5 D0 D3 C6, read little-endian.
inline constexpr uint32_t EPS_DOS_MAGIC = 0xC6D3D0C5u;
inline constexpr size_t EPS_DOS_HEADER_SIZE = 30;

// The 30-byte binary header of a DOS EPS file: little-endian offsets and lengths counted from
// the start of the file; an offset of 0 means that the section is absent.
struct EPSDOSHEADER {
    uint32_t uMagic = 0;
    uint32_t uPsOffset = 0;
    uint32_t uPsLength = 0;
    uint32_t uWmfOffset = 0;
    uint32_t uWmfLength = 0;
    uint32_t uTiffOffset = 0;
    uint32_t uTiffLength = 0;
    uint16_t wChecksum = 0;
};

// The header held in the first EPS_DOS_HEADER_SIZE bytes of `bytes`.
inline EPSDOSHEADER EpsParseDosHeader(const uint8_t* bytes) {
    auto u32 = [bytes](int at) {
        return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
               static_cast<uint32_t>(bytes[at + 2]) << 16 |
               static_cast<uint32_t>(bytes[at + 3]) << 24;
    };
    EPSDOSHEADER header;
    header.uMagic = u32(0);
    header.uPsOffset = u32(4);
    header.uPsLength = u32(8);
    header.uWmfOffset = u32(12);
    header.uWmfLength = u32(16);
    header.uTiffOffset = u32(20);
    header.uTiffLength = u32(24);
    header.wChecksum = static_cast<uint16_t>(bytes[28] | bytes[29] << 8);
    return header;
}

// The header as its EPS_DOS_HEADER_SIZE bytes, little-endian; the inverse of EpsParseDosHeader.
inline void EpsFormatDosHeader(const EPSDOSHEADER& header, uint8_t* bytes) {
    auto u32 = [bytes](int at, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    u32(0, header.uMagic);
    u32(4, header.uPsOffset);
    u32(8, header.uPsLength);
    u32(12, header.uWmfOffset);
    u32(16, header.uWmfLength);
    u32(20, header.uTiffOffset);
    u32(24, header.uTiffLength);
    bytes[28] = static_cast<uint8_t>(header.wChecksum);
    bytes[29] = static_cast<uint8_t>(header.wChecksum >> 8);
}

// Reads the header at the start of the stream `eps` guards. RESULT_SUCCESS; RESULT_FILE_OPEN
// when there is no stream; RESULT_FILE_READ, with the stream closed, when the file is shorter.
inline int32_t EpsReadDosHeader(StreamGuard& eps, EPSDOSHEADER& header) {
    if (eps.Get() == nullptr) {
        return RESULT_FILE_OPEN;
    }
    uint8_t bytes[EPS_DOS_HEADER_SIZE] = {};
    if (eps.Redirects().Read(eps.Get(), bytes, EPS_DOS_HEADER_SIZE) != EPS_DOS_HEADER_SIZE) {
        eps.Close();
        return RESULT_FILE_READ;
    }
    header = EpsParseDosHeader(bytes);
    return RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs
