#pragma once

#include "host/LargeBlock.h"
#include "siblings/pdf/raster/ByteSource.h"

#include <memory>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// Bytes held in memory (the data a procedure computed, as the program reader ran it, or a
// stream inflated before), handed out in order, ending (End) after the last one.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::shared_ptr<const std::vector<uint8_t>> bytes)
        : data_(bytes->data()), size_(bytes->size()), owner_(std::move(bytes)) {}
    explicit MemorySource(std::vector<uint8_t> bytes)
        : MemorySource(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}
    MemorySource(LargeBlock bytes, size_t count)
        : data_(bytes.get()), size_(count), owner_(std::move(bytes)) {}
    size_t Read(std::span<uint8_t> out) override;

private:
    const uint8_t* data_;
    size_t size_;
    std::shared_ptr<const void> owner_;
    size_t pos_ = 0;
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
