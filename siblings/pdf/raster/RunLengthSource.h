#pragma once

#include "siblings/pdf/raster/ByteSource.h"

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// The RunLengthDecode filter: a length byte n below 128 is followed by n + 1 bytes to copy, one
// above 128 by a byte to repeat 257 - n times, and 128 ends the data (or, without `endMark`,
// repeats its byte 129 times).
class RunLengthSource final : public ByteSource {
public:
    explicit RunLengthSource(ByteSource& below, bool endMark = true)
        : input_(below), endMark_(endMark) {}
    size_t Read(std::span<uint8_t> out) override;
    uint64_t InputUsed() const override { return input_.Used(); }

private:
    SourceInput input_;
    bool endMark_;
    size_t copyLeft_ = 0;   // bytes of a literal run still to copy
    size_t repeatLeft_ = 0; // copies of repeated_ still to make
    uint8_t repeated_ = 0;
    size_t pendingRepeat_ = 0; // a repeat's length was read, its byte not yet
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
