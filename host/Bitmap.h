#pragma once

#include "host/KernelObject.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <vector>

namespace Pixmora::Kernel {

struct RgbQuad {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0; // alpha
};

inline constexpr int32_t VIEW_TOP_LEFT = 1;    // storage row 0 is the top row
inline constexpr int32_t VIEW_BOTTOM_LEFT = 4; // storage row 0 is the bottom row
inline constexpr int32_t ORDER_RGB = 0;
inline constexpr int32_t ORDER_BGR = 1;

// The depths a bitmap can have.
constexpr bool IsBitmapDepth(int32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

// The grey level of palette index `index` of a 1-, 4- or 8-bit bitmap whose palette has no
// entry for it: 1 bit black and white, 4 bits in steps of 17, 8 bits the index itself.
constexpr uint8_t DefaultGreyLevel(int32_t bits, uint32_t index) {
    switch (bits) {
    case 1:
        return index != 0 ? 255 : 0;
    case 4:
        return static_cast<uint8_t>(index * 17);
    default:
        return static_cast<uint8_t>(index);
    }
}

// The palette index of pixel `x` of a stored row of a 1-, 4- or 8-bit bitmap, leftmost pixel in
// the high bits.
constexpr uint32_t PaletteIndexAt(const uint8_t* row, int32_t x, int32_t bits) {
    switch (bits) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
        return (row[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 0x0Fu;
    default:
        return row[x];
    }
}

// Row sizes in bytes of `width` pixels at `bits` per pixel, in 64-bit arithmetic: exact for any
// width and depth a bitmap or a file header can claim (a negative one counts as 0).
// PackedRowBytes: the pixels alone, in whole bytes. PaddedRowBytes: in whole 32-bit words, as
// the kernel lays out a bitmap's rows.
constexpr uint64_t PackedRowBytes(int64_t width, int64_t bits) {
    if (width <= 0 || bits <= 0) {
        return 0;
    }
    return (static_cast<uint64_t>(width) * static_cast<uint64_t>(bits) + 7) / 8;
}
constexpr uint64_t PaddedRowBytes(int64_t width, int64_t bits) {
    return (PackedRowBytes(width, bits) + 3) / 4 * 4;
}

// FILEINFO::SizeMem of a bitmap of that shape: its bytes, held at INT32_MAX when larger.
constexpr int32_t BitmapSizeMem(int64_t width, int64_t height, int64_t bits) {
    constexpr auto largest = static_cast<uint64_t>(INT32_MAX);
    const uint64_t row = PaddedRowBytes(width, bits);
    const uint64_t rows = height > 0 ? static_cast<uint64_t>(height) : 0;
    // Past 2^32 rows of 2^32 bytes the product could wrap; either factor past the limit is enough.
    if (row > largest || rows > largest) {
        return row == 0 || rows == 0 ? 0 : INT32_MAX;
    }
    const uint64_t bytes = row * rows;
    return static_cast<int32_t>(bytes < largest ? bytes : largest);
}

struct BitmapFlags {
    bool Allocated = false;
};

// A kernel bitmap with its pixel storage. Rows are BytesPerLine apart (a multiple of 4), in the
// storage order that ViewPerspective gives. Codecs read Width, Height, BitsPerPixel, uStructSize
// and Flags.Allocated, and read and set Order, ViewPerspective and nColors; the rest is the
// kernel's (KernelMethods).
class PXM_API BitmapHandle : public KernelRecord {
public:
    BitmapHandle();
    ~BitmapHandle() override;
    BitmapHandle(const BitmapHandle&) = delete;
    BitmapHandle& operator=(const BitmapHandle&) = delete;

    uint32_t uStructSize;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitsPerPixel = 0;
    int32_t Order = ORDER_RGB;
    int32_t ViewPerspective = VIEW_TOP_LEFT;
    int32_t nColors = 0;
    BitmapFlags Flags;

    int64_t BytesPerLine = 0;
    std::vector<RgbQuad> Palette; // nColors entries once a palette was set
    std::vector<uint8_t> Data;    // BytesPerLine * Height bytes once allocated

    uint8_t* Row(int32_t storageRow) { return Data.data() + storageRow * BytesPerLine; }
    const uint8_t* Row(int32_t storageRow) const { return Data.data() + storageRow * BytesPerLine; }
    // Whether the storage holds Height rows of Width pixels at BitsPerPixel, BytesPerLine apart:
    // what must be true before anyone reads or writes a row.
    bool HoldsItsRows() const {
        if (Width < 0 || Height < 0 || BytesPerLine < 0) {
            return false;
        }
        return PackedRowBytes(Width, BitsPerPixel) <= static_cast<uint64_t>(BytesPerLine) &&
               static_cast<uint64_t>(BytesPerLine) * static_cast<uint64_t>(Height) <= Data.size();
    }
    // The storage row that holds the image row `topRow`, counted from the top.
    int32_t StorageRow(int32_t topRow) const {
        return ViewPerspective == VIEW_BOTTOM_LEFT ? Height - 1 - topRow : topRow;
    }
};

// The palette entries that the indexes of a 1-, 4- or 8-bit bitmap's rows mean: the bitmap's own
// (at most nColors, as far as it holds them), opaque default grey levels (DefaultGreyLevel)
// for the others; all 256, so that any index looks up.
inline std::array<RgbQuad, 256> ResolvedPalette(const BitmapHandle& bitmap) {
    const int32_t bits = bitmap.BitsPerPixel;
    const int64_t entries = int64_t{1} << (bits > 0 && bits <= 8 ? bits : 8);
    const int64_t given = std::clamp<int64_t>(
        std::min<int64_t>(bitmap.nColors, static_cast<int64_t>(bitmap.Palette.size())), 0, entries);
    std::array<RgbQuad, 256> palette{};
    for (uint32_t i = 0; i < palette.size(); ++i) {
        if (i < given) {
            palette[i] = bitmap.Palette[i];
        } else {
            const uint8_t v = DefaultGreyLevel(bits, i);
            palette[i] = RgbQuad{v, v, v, 255};
        }
    }
    return palette;
}

} // namespace Pixmora::Kernel
