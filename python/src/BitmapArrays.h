#pragma once

#include "host/Bitmap.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Pixmora::Python {

// The array a kernel bitmap becomes: (H, W) bool for black-and-white 1 bit (true is white),
// (H, W) uint8 for grey, (H, W, 3) RGB, (H, W, 4) with the fourth component (alpha).
enum class ArrayKind { Bilevel, Grey, Rgb, Rgba };

// How a loaded bitmap's pixels map onto an array, with its palette resolved once.
class BitmapLayout {
public:
    // The bitmap must be Usable().
    explicit BitmapLayout(const Kernel::BitmapHandle& bitmap);

    // Allocated, of a depth the kernel knows, with storage that holds its rows.
    static bool Usable(const Kernel::BitmapHandle& bitmap);

    ArrayKind Kind() const { return kind_; }
    size_t Channels() const;
    // Bytes of one array row.
    size_t RowBytes() const { return static_cast<size_t>(bitmap_.Width) * Channels(); }
    // Whether the bitmap's storage already is the array's bytes (top row first, no padding, no
    // palette to resolve, red first), so that the array can share it instead of a copy.
    bool StorageIsArray() const;
    // Writes the array's bytes, Height x RowBytes(), top row first.
    void CopyTo(uint8_t* out) const;

private:
    uint32_t Index(const uint8_t* row, int32_t x) const;

    const Kernel::BitmapHandle& bitmap_;
    ArrayKind kind_ = ArrayKind::Rgb;
    std::array<Kernel::RgbQuad, 256> palette_{};
    bool greyIsIndex_ = false; // every 8-bit index is its own grey level
};

// Fills `bitmap` with an 8-bit grey picture of `height` rows of `width` samples from `samples`
// (row-major, `rowStride` bytes apart); with `bilevel`, a sample is white when non-zero.
// RESULT_SUCCESS or the kernel's answer to allocating the bitmap.
int32_t FillGreyBitmap(Kernel::BitmapHandle& bitmap, const uint8_t* samples, int32_t width,
                       int32_t height, ptrdiff_t rowStride, bool bilevel);
// Makes `bitmap` a 24-bit RGB picture of `height` rows of 3 x `width` bytes, `rowStride` apart
// (with `channels` 4, a 32-bit one of 4 x `width` bytes a row: CMYK samples to save as such).
int32_t FillRgbBitmap(Kernel::BitmapHandle& bitmap, const uint8_t* samples, int32_t width,
                      int32_t height, ptrdiff_t rowStride, int channels = 3);

} // namespace Pixmora::Python
