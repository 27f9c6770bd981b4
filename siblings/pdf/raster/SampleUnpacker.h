#pragma once

#include "siblings/pdf/raster/ImageLayout.h"
#include "siblings/pdf/raster/ImagePlan.h"
#include "support/ColourTransform.h"

#include <array>
#include <memory>
#include <span>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// Turns a row of samples into a delivered row: each sample through its component's Decode map
// to 0-255 (12 and 16 bits rounded to the nearest), CMYK to RGB through the colour profiles the
// renderer uses (support/ColourTransform), Indexed samples to palette indices, imagemask bits
// to the mask's colour and white.
class SampleUnpacker {
public:
    SampleUnpacker(const ImagePlan& plan, const ImageLayout& layout);

    // `planes` holds one data row (planes[0]) or, for a planar layout, one plane row per
    // component; `out` layout.outRowBytes bytes.
    void Unpack(std::span<const uint8_t* const> planes, uint8_t* out) const;
    // Whether a data row is its delivered row unchanged.
    bool Identity() const { return identity_; }

private:
    unsigned SampleAt(const uint8_t* row, size_t index) const;

    ImageLayout layout_;
    // Per component: the value of each possible sample (its Decode map, rounded), or for
    // Indexed the palette index.
    std::array<std::vector<uint8_t>, 4> tables_;
    bool identity_ = false;   // 8-bit samples that map to themselves, interleaved
    bool interleave_ = false; // the same, one plane a component
    bool bytes_ = false;      // 8-bit grey or RGB samples: one table look-up each, no bit fields
    bool maskPaints_ = false;
    std::array<uint8_t, 3> maskColor_{};
    // For CMYK: the shared conversion, and one row of C, M, Y, K after the tables.
    std::shared_ptr<const ColourTransform> toRgb_;
    mutable std::vector<uint8_t> cmykRow_;
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
