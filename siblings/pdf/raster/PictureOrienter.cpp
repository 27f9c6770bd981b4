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
    CopyRow(row.data(), out_.data(), true);
    return sink(y, out_);
}

void PictureOrienter::CopyRow(const uint8_t* from, uint8_t* to, bool reversed) const {
    const size_t w = width_;
    if (!reversed) {
        std::memcpy(to, from, rowBytes_);
        return;
    }
    switch (bits_) {
    case 8:
        std::reverse_copy(from, from + w, to);
        return;
    case 24:
        for (size_t x = 0; x < w; ++x) {
            std::memcpy(to + 3 * x, from + 3 * (w - 1 - x), 3);
        }
        return;
    default:
        for (size_t x = 0; x < w; ++x) {
            CopyPixel(from, w - 1 - x, to, x);
        }
        return;
    }
}

int32_t PictureOrienter::Finish(const RowSink& sink) {
    if (placement_.rotation == 0) {
        return RESULT_SUCCESS;
    }
    const size_t w = width_;
    const size_t h = height_;
    const uint8_t* pic = picture_.data();
    if (placement_.rotation == 180) {
        // Page (x', y') = (w - 1 - x, h - 1 - y) of the mirrored x: the rows bottom up, each
        // reversed unless the mirror reversed it already.
        for (size_t r = 0; r < h; ++r) {
            CopyRow(pic + (h - 1 - r) * rowBytes_, out_.data(), !placement_.mirrored);
            if (const int32_t rc = sink(static_cast<uint32_t>(r), out_); rc != RESULT_SUCCESS) {
                return rc;
            }
        }
        return RESULT_SUCCESS;
    }
    // 90: page (x', y') = (h - 1 - y, x); 270: (y, w - 1 - x); x the mirrored one. Page row r is
    // one column of the image. A band of page rows is made at once, so that the picture is read
    // a row at a time rather than down its columns.
    constexpr size_t kBand = 64;
    const size_t outBytes = out_.size();
    // Band rows a power of two apart would fall into the same cache sets: one line more apart.
    const size_t stride = outBytes + 64;
    band_.assign(kBand * stride, 0);
    const bool ninety = placement_.rotation == 90;
    for (size_t r0 = 0; r0 < w; r0 += kBand) {
        const size_t n = std::min(kBand, w - r0);
        // The image column of page row r0 + k, and the direction in which k moves it.
        const size_t first = ninety ? r0 : w - 1 - r0;
        const size_t x0 = placement_.mirrored ? w - 1 - first : first;
        const bool rising = ninety != placement_.mirrored;
        for (size_t px = 0; px < h; ++px) {
            const uint8_t* from = pic + (ninety ? h - 1 - px : px) * rowBytes_;
            uint8_t* to = band_.data();
            if (bits_ == 8) {
                for (size_t k = 0; k < n; ++k, to += stride) {
                    to[px] = from[rising ? x0 + k : x0 - k];
                }
            } else if (bits_ == 24) {
                for (size_t k = 0; k < n; ++k, to += stride) {
                    std::memcpy(to + 3 * px, from + 3 * (rising ? x0 + k : x0 - k), 3);
                }
            } else {
                for (size_t k = 0; k < n; ++k, to += stride) {
                    CopyPixel(from, rising ? x0 + k : x0 - k, to, px);
                }
            }
        }
        for (size_t k = 0; k < n; ++k) {
            const std::span<const uint8_t> row(band_.data() + k * stride, outBytes);
            if (const int32_t rc = sink(static_cast<uint32_t>(r0 + k), row); rc != RESULT_SUCCESS) {
                return rc;
            }
        }
    }
    return RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
