#include "siblings/pdf/raster/PictureOrienter.h"

#include "host/Results.h"

#include <algorithm>
#include <cstring>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

namespace {

size_t RowBytesFor(uint32_t width, int bits) {
    return static_cast<size_t>((uint64_t{width} * uint64_t(bits) + 7) / 8);
}

} // namespace

PictureOrienter::PictureOrienter(uint32_t width, uint32_t height, int bits, Placement placement)
    : width_(width), height_(height), bits_(bits), placement_(placement),
      rowBytes_(RowBytesFor(width, bits)) {
    const bool turned = placement.rotation == 90 || placement.rotation == 270;
    if (placement.rotation != 0) {
        picture_.assign(rowBytes_ * height, 0);
    }
    out_.assign(turned ? RowBytesFor(height, bits) : rowBytes_, 0);
}

void PictureOrienter::CopyPixel(const uint8_t* from, size_t fx, uint8_t* to, size_t tx) const {
    switch (bits_) {
    case 1: {
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (tx & 7));
        if (((from[fx >> 3] >> (7 - (fx & 7))) & 1) != 0) {
            to[tx >> 3] = static_cast<uint8_t>(to[tx >> 3] | bit);
        } else {
            to[tx >> 3] = static_cast<uint8_t>(to[tx >> 3] & ~bit);
        }
        return;
    }
    case 8:
        to[tx] = from[fx];
        return;
    default:
        std::memcpy(to + tx * 3, from + fx * 3, 3);
        return;
    }
}

int32_t PictureOrienter::Put(uint32_t y, std::span<const uint8_t> row, const RowSink& sink) {
    if (placement_.rotation != 0) {
        std::memcpy(picture_.data() + size_t{y} * rowBytes_, row.data(), rowBytes_);
        return RESULT_SUCCESS;
    }
    if (!placement_.mirrored) {
        return sink(y, row.first(rowBytes_));
    }
    for (size_t x = 0; x < width_; ++x) {
        CopyPixel(row.data(), width_ - 1 - x, out_.data(), x);
    }
    return sink(y, out_);
}

int32_t PictureOrienter::Finish(const RowSink& sink) {
    if (placement_.rotation == 0) {
        return RESULT_SUCCESS;
    }
    const size_t w = width_;
    const size_t h = height_;
    // The image's x before mirroring, for the mirrored x it has on the page.
    auto unmirror = [&](size_t x) { return placement_.mirrored ? w - 1 - x : x; };
    const uint8_t* pic = picture_.data();
    if (placement_.rotation == 180) {
        // Page (x', y') = (w - 1 - x, h - 1 - y) of the mirrored x.
        for (size_t r = 0; r < h; ++r) {
            const uint8_t* from = pic + (h - 1 - r) * rowBytes_;
            for (size_t x = 0; x < w; ++x) {
                CopyPixel(from, unmirror(w - 1 - x), out_.data(), x);
            }
            if (const int32_t rc = sink(static_cast<uint32_t>(r), out_); rc != RESULT_SUCCESS) {
                return rc;
            }
        }
        return RESULT_SUCCESS;
    }
    // 90: page (x', y') = (h - 1 - y, x); 270: (y, w - 1 - x); x the mirrored one. Page row r
    // is one column of the image.
    for (size_t r = 0; r < w; ++r) {
        const size_t x = unmirror(placement_.rotation == 90 ? r : w - 1 - r);
        for (size_t px = 0; px < h; ++px) {
            const size_t y = placement_.rotation == 90 ? h - 1 - px : px;
            CopyPixel(pic + y * rowBytes_, x, out_.data(), px);
        }
        if (const int32_t rc = sink(static_cast<uint32_t>(r), out_); rc != RESULT_SUCCESS) {
            return rc;
        }
    }
    return RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
