/*
 * Builds a DOS EPS file from sections kept in the order they were added. Header walks that list to
 * work out offsets and lengths, and Bytes writes a header followed by the same list, so the two
 * agree unless a test passes in a changed header.
 */
#include "tests/support/DosEps.h"

#include <utility>

namespace Pixmora::Tests {

using Kernel::Codecs::EPS_DOS_HEADER_SIZE;
using Kernel::Codecs::EPS_DOS_MAGIC;
using Kernel::Codecs::EPSDOSHEADER;

std::vector<uint8_t> DosEpsHeaderBytes(const EPSDOSHEADER& header) {
    std::vector<uint8_t> bytes;
    bytes.reserve(EPS_DOS_HEADER_SIZE);
    // Shifting gives the low byte first on any host: 0x0102 in two bytes becomes 02 01.
    auto put = [&bytes](uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    };
    // Seven fields of 4 bytes and the 2-byte checksum make 30, free of any struct padding.
    for (const uint32_t field :
         {header.uMagic, header.uPsOffset, header.uPsLength, header.uWmfOffset, header.uWmfLength,
          header.uTiffOffset, header.uTiffLength}) {
        put(field, 4);
    }
    put(header.wChecksum, 2);
    return bytes;
}

DosEpsBuilder& DosEpsBuilder::PostScript(std::string bytes) {
    return Add(Kind::PostScript, std::move(bytes));
}

DosEpsBuilder& DosEpsBuilder::Wmf(std::string bytes) {
    return Add(Kind::Wmf, std::move(bytes));
}

DosEpsBuilder& DosEpsBuilder::Tiff(std::string bytes) {
    return Add(Kind::Tiff, std::move(bytes));
}

DosEpsBuilder& DosEpsBuilder::Checksum(uint16_t checksum) {
    checksum_ = checksum;
    return *this;
}

DosEpsBuilder& DosEpsBuilder::Add(Kind kind, std::string bytes) {
    sections_.push_back({kind, std::move(bytes)});
    return *this;
}

EPSDOSHEADER DosEpsBuilder::Header() const {
    EPSDOSHEADER header;
    header.uMagic = EPS_DOS_MAGIC;
    header.wChecksum = checksum_;
    uint32_t offset = EPS_DOS_HEADER_SIZE;
    // With 100 bytes of PostScript and then 50 of TIFF, the offsets are 30 and 130. A second
    // section of one kind replaces the first in the header, though both take up space.
    for (const Section& section : sections_) {
        if (section.bytes.empty()) {
            continue;
        }
        const uint32_t length = static_cast<uint32_t>(section.bytes.size());
        switch (section.kind) {
        case Kind::PostScript:
            header.uPsOffset = offset;
            header.uPsLength = length;
            break;
        case Kind::Wmf:
            header.uWmfOffset = offset;
            header.uWmfLength = length;
            break;
        case Kind::Tiff:
            header.uTiffOffset = offset;
            header.uTiffLength = length;
            break;
        }
        offset += length;
    }
    return header;
}

std::vector<uint8_t> DosEpsBuilder::Bytes(const EPSDOSHEADER& header) const {
    std::vector<uint8_t> bytes = DosEpsHeaderBytes(header);
    // An empty section adds nothing here, which matches Header skipping it.
    for (const Section& section : sections_) {
        bytes.insert(bytes.end(), section.bytes.begin(), section.bytes.end());
    }
    return bytes;
}

std::string DosEpsBuilder::Text() const {
    const std::vector<uint8_t> bytes = Bytes();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace Pixmora::Tests
