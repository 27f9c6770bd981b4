#pragma once

#include "siblings/pdf/raster/ByteSource.h"
#include "siblings/pdf/raster/ImagePlan.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace Pixmora::Kernel::Codecs {
class StreamReader;
}

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

class InflatedSource;

// The stages one image source's data passes through: the file from the image operator on, its
// filters nearest the file first (each Flate or LZW followed by its predictor when it has one),
// and for readhexstring the hexadecimal strings decoded. The sources of a checked plan only.
// With `wholeBytes`, the bytes the image takes from its one source when they will all be read,
// the data decoded while its end was found is taken (KeptDecoding), or else a last Flate filter
// without a predictor is inflated whole (InflatedSource); either lands in `into` when that holds
// `wholeBytes`.
class SourceChain {
public:
    SourceChain(StreamReader& reader, const ImagePlan& plan, uint64_t maxPixels,
                uint64_t wholeBytes = 0, std::span<uint8_t> into = {});
    ~SourceChain();
    SourceChain(const SourceChain&) = delete;
    SourceChain& operator=(const SourceChain&) = delete;

    ByteSource& Top() { return *stages_.back(); }
    // The count of bytes placed in `into` before any Read (the rest of the data, if any, then
    // comes from Top()), or nullopt.
    std::optional<size_t> PlacedInto();

private:
    std::vector<std::unique_ptr<ByteSource>> stages_;
    InflatedSource* inflated_ = nullptr; // the top stage, when it inflates whole
    std::optional<size_t> placed_;       // kept data copied to `into`
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
