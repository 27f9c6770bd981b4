/*
 * Converts between kernel bitmaps and plain sample arrays, in both directions. Towards an array,
 * the BitmapLayout constructor resolves the palette and settles the array kind, and the size,
 * sharing and copying methods all rely on that one decision. The layout keeps a reference to the
 * bitmap, so the bitmap must outlive it and stay unchanged meanwhile. Towards a bitmap, the two
 * fill functions first have the kernel allocate it, then set its palette or colour order and copy
 * the rows top first.
 */
#include "BitmapArrays.h"

#include "host/KernelMethods.h"
#include "host/Results.h"

#include <algorithm>
#include <cstring>

namespace Pixmora::Python {

using Kernel::BitmapHandle;
using Kernel::RgbQuad;

namespace {

bool IsGrey(const RgbQuad& c) {
    return c.rgbRed == c.rgbGreen && c.rgbGreen == c.rgbBlue;
}

} // namespace

// The constructor and CopyTo check none of this again: one shifts by the depth, the other reads
// every row.
bool BitmapLayout::Usable(const BitmapHandle& bitmap) {
    return bitmap.Flags.Allocated && Kernel::IsBitmapDepth(bitmap.BitsPerPixel) &&
           bitmap.HoldsItsRows();
}

BitmapLayout::BitmapLayout(const BitmapHandle& bitmap) : bitmap_(bitmap) {
    const int32_t bits = bitmap.BitsPerPixel;
    if (bits > 8) {
        kind_ = bits == 32 ? ArrayKind::Rgba : ArrayKind::Rgb;
        return;
    }
    // Only entries a pixel can index decide the kind: at 4 bits the first 16 count, and a colour
    // in entry 16 or later changes nothing.
    const int64_t entries = int64_t{1} << bits;
    palette_ = Kernel::ResolvedPalette(bitmap);
    bool grey = true;
    // Below 8 bits several pixels share a byte, so an index can never stand as an array byte.
    greyIsIndex_ = bits == 8;
    for (int64_t i = 0; i < 256; ++i) {
        const RgbQuad& entry = palette_[static_cast<size_t>(i)];
        if (i < entries) {
            grey = grey && IsGrey(entry);
            greyIsIndex_ = greyIsIndex_ && IsGrey(entry) && entry.rgbRed == i;
        }
    }
    // Minimum and maximum accept either palette order. Red alone is enough because a palette that
    // is not grey is turned away first. Levels 0 and 200 give Grey, not Bilevel.
    const bool blackAndWhite = bits == 1 && std::min(palette_[0].rgbRed, palette_[1].rgbRed) == 0 &&
                               std::max(palette_[0].rgbRed, palette_[1].rgbRed) == 255;
    if (!grey) {
        kind_ = ArrayKind::Rgb;
    } else if (blackAndWhite) {
        kind_ = ArrayKind::Bilevel;
    } else {
        kind_ = ArrayKind::Grey;
    }
}

size_t BitmapLayout::Channels() const {
    switch (kind_) {
    case ArrayKind::Rgb:
        return 3;
    case ArrayKind::Rgba:
        return 4;
    default:
        return 1;
    }
}

bool BitmapLayout::StorageIsArray() const {
    // With a single row, neither row direction nor padding after the row matters.
    if (bitmap_.ViewPerspective != Kernel::VIEW_TOP_LEFT && bitmap_.Height > 1) {
        return false;
    }
    if (bitmap_.BytesPerLine != static_cast<int64_t>(RowBytes()) && bitmap_.Height > 1) {
        return false;
    }
    const bool redFirst = bitmap_.Order != Kernel::ORDER_BGR;
    switch (bitmap_.BitsPerPixel) {
    case 8:
        // An 8-bit palette that is grey but, say, inverted still has to be looked up, so it cannot
        // be shared.
        return kind_ == ArrayKind::Grey && greyIsIndex_;
    case 24:
    case 32:
        return redFirst;
    default:
        return false;
    }
}

uint32_t BitmapLayout::Index(const uint8_t* row, int32_t x) const {
    return Pixmora::Kernel::PaletteIndexAt(row, x, bitmap_.BitsPerPixel);
}

void BitmapLayout::CopyTo(uint8_t* out) const {
    const int32_t width = bitmap_.Width;
    const int32_t bits = bitmap_.BitsPerPixel;
    const size_t rowBytes = RowBytes();
    // Red and blue swap ends while green stays at 1: for BGR, r is 2 and b is 0.
    const int r = bitmap_.Order != Kernel::ORDER_BGR ? 0 : 2;
    const int b = 2 - r;
    for (int32_t y = 0; y < bitmap_.Height; ++y, out += rowBytes) {
        const uint8_t* row = bitmap_.Row(bitmap_.StorageRow(y));
        if (bits > 8) {
            const int step = bits / 8;
            const int channels = static_cast<int>(Channels());
            uint8_t* o = out;
            for (int32_t x = 0; x < width; ++x, row += step, o += channels) {
                o[0] = row[r];
                o[1] = row[1];
                o[2] = row[b];
                if (channels == 4) {
                    o[3] = row[3];
                }
            }
            continue;
        }
        switch (kind_) {
        case ArrayKind::Bilevel:
            for (int32_t x = 0; x < width; ++x) {
                // The two levels are exactly 0 and 255 here, so non-zero red means white whichever
                // index holds it.
                out[x] = palette_[Index(row, x)].rgbRed != 0 ? 1 : 0;
            }
            break;
        case ArrayKind::Grey:
            if (greyIsIndex_) {
                // Copies the width only, leaving out any padding at the end of the stored row.
                std::memcpy(out, row, rowBytes);
            } else {
                for (int32_t x = 0; x < width; ++x) {
                    out[x] = palette_[Index(row, x)].rgbRed;
                }
            }
            break;
        // Only Rgb arrives here, since the constructor gives Rgba to 32-bit bitmaps alone.
        default:
            for (int32_t x = 0; x < width; ++x) {
                const RgbQuad& c = palette_[Index(row, x)];
                out[3 * x] = c.rgbRed;
                out[3 * x + 1] = c.rgbGreen;
                out[3 * x + 2] = c.rgbBlue;
            }
            break;
        }
    }
}

int32_t FillGreyBitmap(BitmapHandle& bitmap, const uint8_t* samples, int32_t width, int32_t height,
                       ptrdiff_t rowStride, bool bilevel) {
    const int32_t result =
        Kernel::KernelMethods::Pxm_InitBitmap(&bitmap, sizeof(BitmapHandle), width, height, 8);
    if (result != Kernel::RESULT_SUCCESS) {
        return result;
    }
    // Each index is its own grey level, so samples can be stored as indices unchanged.
    std::array<RgbQuad, 256> grey{};
    for (uint32_t i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        grey[i] = RgbQuad{v, v, v, 255};
    }
    Kernel::KernelMethods::Pxm_SetBitmapNewPalette(&bitmap, grey.data(), 256);
    bitmap.ViewPerspective = Kernel::VIEW_TOP_LEFT;
    for (int32_t y = 0; y < height; ++y) {
        // The offset is signed, so a negative stride walks backwards from the first row given.
        const uint8_t* in = samples + y * rowStride;
        uint8_t* out = bitmap.Row(y);
        if (bilevel) {
            for (int32_t x = 0; x < width; ++x) {
                // A true sample stored as 1 would otherwise show as almost black; it becomes 255.
                out[x] = in[x] != 0 ? 255 : 0;
            }
        } else {
            std::memcpy(out, in, static_cast<size_t>(width));
        }
    }
    return Kernel::RESULT_SUCCESS;
}

int32_t FillRgbBitmap(BitmapHandle& bitmap, const uint8_t* samples, int32_t width, int32_t height,
                      ptrdiff_t rowStride, int channels) {
    const int32_t result = Kernel::KernelMethods::Pxm_InitBitmap(&bitmap, sizeof(BitmapHandle),
                                                                 width, height, channels * 8);
    if (result != Kernel::RESULT_SUCCESS) {
        return result;
    }
    bitmap.ViewPerspective = Kernel::VIEW_TOP_LEFT;
    bitmap.Order = Kernel::ORDER_RGB;
    for (int32_t y = 0; y < height; ++y) {
        // Widening before multiplying keeps 3 x 800,000,000 from overflowing 32 bits.
        std::memcpy(bitmap.Row(y), samples + y * rowStride,
                    static_cast<size_t>(width) * static_cast<size_t>(channels));
    }
    return Kernel::RESULT_SUCCESS;
}

} // namespace Pixmora::Python
