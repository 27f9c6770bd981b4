#pragma once

// The one builder of DOS EPS files in the tests: the 30-byte header laid out as
// support/DosEpsHeader.h reads it, and the sections after it in the order they were added.

#include "support/DosEpsHeader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Pixmora::Tests {

// The EPS_DOS_HEADER_SIZE bytes of `header`, every field little-endian.
std::vector<uint8_t> DosEpsHeaderBytes(const Kernel::Codecs::EPSDOSHEADER& header);

class DosEpsBuilder {
public:
    // Each section goes after those added before it; an empty one is absent (offset and length
    // 0 in the header) and takes no bytes.
    DosEpsBuilder& PostScript(std::string bytes);
    DosEpsBuilder& Wmf(std::string bytes);
    DosEpsBuilder& Tiff(std::string bytes);
    // 0xFFFF, "no checksum", unless set.
    DosEpsBuilder& Checksum(uint16_t checksum);

    // The header that describes the sections as they are laid out.
    Kernel::Codecs::EPSDOSHEADER Header() const;
    std::vector<uint8_t> Bytes() const { return Bytes(Header()); }
    // `header`, which a test may have changed, then the sections as they are laid out.
    std::vector<uint8_t> Bytes(const Kernel::Codecs::EPSDOSHEADER& header) const;
    std::string Text() const;

private:
    enum class Kind { PostScript, Wmf, Tiff };
    struct Section {
        Kind kind;
        std::string bytes;
    };
    DosEpsBuilder& Add(Kind kind, std::string bytes);

    std::vector<Section> sections_;
    uint16_t checksum_ = 0xFFFF;
};

} // namespace Pixmora::Tests
