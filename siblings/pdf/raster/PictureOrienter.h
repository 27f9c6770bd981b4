#pragma once

#include "siblings/pdf/raster/ImageDecoder.h"
#include "siblings/pdf/raster/ImagePlan.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// Puts the image's rows where the placement shows them. Upright (rotation 0, mirrored or not)
// each row goes straight to the sink; otherwise the picture is held until its last row, then
// handed out turned, top row first. Besides the picture it holds a row, or for a quarter turn a
// band of 64 rows.
class PictureOrienter {
public:
    // An image of `width` x `height` pixels of `bits` (1, 8 or 24).
    PictureOrienter(uint32_t width, uint32_t height, int bits, Placement placement);

    // Where the caller's row goes: image row `y`, `RowBytes()` bytes.
    int32_t Put(uint32_t y, std::span<const uint8_t> row, const RowSink& sink);
    // After the last row: the held picture turned, to the sink.
    int32_t Finish(const RowSink& sink);
    size_t RowBytes() const { return rowBytes_; }

private:
    void CopyPixel(const uint8_t* from, size_t fx, uint8_t* to, size_t tx) const;
    // A row as it is, or with its pixels in reverse order.
    void CopyRow(const uint8_t* from, uint8_t* to, bool reversed) const;

    uint32_t width_;
    uint32_t height_;
    int bits_;
    Placement placement_;
    size_t rowBytes_;
    std::vector<uint8_t> picture_; // turned placements only
    std::vector<uint8_t> out_;     // one delivered row
    std::vector<uint8_t> band_;    // turned by 90 or 270: a band of delivered rows
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
