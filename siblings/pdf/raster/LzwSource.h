#pragma once

#include "siblings/pdf/raster/ByteSource.h"

#include <array>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// The LZWDecode filter: codes of 9 to 12 bits, high bit first; 256 clears the table, 257 ends the
// data. With EarlyChange 1 the code width grows one code before the table needs it, as most
// encoders write; with 0 when it does.
class LzwSource final : public PieceSource {
public:
    LzwSource(ByteSource& below, int earlyChange)
        : input_(below), early_(earlyChange != 0 ? 1 : 0) {}
    uint64_t InputUsed() const override { return input_.Used(); }

private:
    static constexpr int kCodes = 4096;
    bool NextPiece() override; // a code's string
    bool NextCode(uint32_t& code);
    // Writes code's string into the pending buffer; its length.
    size_t Expand(uint32_t code);
    void Reset();

    SourceInput input_;
    uint32_t early_;
    uint32_t bits_ = 0;
    int bitCount_ = 0;
    uint32_t width_ = 9;
    uint32_t next_ = 258;
    int32_t previous_ = -1;
    std::array<uint16_t, kCodes> prefix_{};
    std::array<uint8_t, kCodes> suffix_{};
    std::array<uint16_t, kCodes> length_{};
    // A code's string, of up to 4096 bytes, waiting to go out.
    std::array<uint8_t, kCodes> pending_{};
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
