#pragma once

#include "siblings/pdf/raster/ByteSource.h"

#include <zlib.h>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// The FlateDecode filter: a zlib stream inflated by zlib.
class FlateSource final : public ByteSource {
public:
    explicit FlateSource(ByteSource& below);
    ~FlateSource() override;
    size_t Read(std::span<uint8_t> out) override;
    uint64_t InputUsed() const override { return input_.Used(); }

private:
    SourceInput input_;
    z_stream zs_{};
    bool live_ = false;
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
