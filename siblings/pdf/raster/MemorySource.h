#pragma once

#include "siblings/pdf/raster/ByteSource.h"

#include <memory>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// Bytes held in memory (the data a procedure computed, as the program reader ran it), handed
// out in order, ending (End) after the last one.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::shared_ptr<const std::vector<uint8_t>> bytes)
        : bytes_(std::move(bytes)) {}
    explicit MemorySource(std::vector<uint8_t> bytes)
        : bytes_(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}
    size_t Read(std::span<uint8_t> out) override;

private:
    std::shared_ptr<const std::vector<uint8_t>> bytes_;
    size_t pos_ = 0;
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
