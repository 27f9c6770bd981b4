/*
 * Turns the stored rows of a bitmap into grey, RGB or four-component rows, top row first. The
 * constructor sorts the bitmap into a PixelKind and, up to 8 bits, prepares a palette and a grey
 * table of 256 entries, so that the row methods only look values up. GreyRow, RgbRow and RgbaRow
 * hand out the stored row where its bytes already fit and otherwise convert into the caller's
 * buffer. The bitmap is held by reference and must outlive the reader; callers check Usable before
 * constructing one.
 */
#include "cli/BitmapRows.h"

#include <algorithm>
#include <cstring>

namespace PixmoraCli {

using namespace Pixmora::Kernel;

// The row methods index the storage without checking it again, so depth and storage size have to
// agree here.
bool BitmapRows::Usable(const BitmapHandle& bitmap) {
    return bitmap.Flags.Allocated && IsBitmapDepth(bitmap.BitsPerPixel) && bitmap.HoldsItsRows();
}

BitmapRows::BitmapRows(const BitmapHandle& bitmap) : bitmap_(bitmap) {
    const int32_t bits = bitmap.BitsPerPixel;
    // Above 8 bits pixels carry their own components; the palette and grey tables stay zero and
    // are not consulted by the row methods.
    if (bits > 8) {
        kind_ = bits == 32 ? PixelKind::FourComponent : PixelKind::Colour;
        return;
    }
    palette_ = ResolvedPalette(bitmap);
    bool greyPalette = true;
    for (uint32_t i = 0; i < 256; ++i) {
        const RgbQuad& entry = palette_[i];
        // Luma maps equal components to themselves, (1000 v + 500) / 1000 = v, so a grey entry
        // keeps its level exactly.
        grey_[i] = Luma(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
        // Only entries the depth can address decide this: 2 for 1 bit, 16 for 4 bits. A coloured
        // entry beyond them does not make the picture a colour one.
        if (i < static_cast<uint32_t>(PaletteSize()) &&
            (entry.rgbRed != entry.rgbGreen || entry.rgbGreen != entry.rgbBlue)) {
            greyPalette = false;
        }
    }
    greyIsIndex_ = true;
    // One entry that differs rules out the plain copy of 8-bit rows in Grey and GreyRow.
    for (uint32_t i = 0; i < 256; ++i) {
        greyIsIndex_ = greyIsIndex_ && grey_[i] == i;
    }
    if (!greyPalette) {
        // Black and white may stand in either order, which OneIsWhite tells. A 1-bit palette of
        // levels 0 and 200 is Grey instead.
        kind_ = PixelKind::Colour;
    } else if (bits == 1 && std::min(grey_[0], grey_[1]) == 0 &&
               std::max(grey_[0], grey_[1]) == 255) {
        kind_ = PixelKind::Bilevel;
    } else {
        kind_ = PixelKind::Grey;
    }
}

uint32_t BitmapRows::Index(const uint8_t* row, int32_t x) const {
    return Pixmora::Kernel::PaletteIndexAt(row, x, bitmap_.BitsPerPixel);
}

void BitmapRows::Grey(int32_t y, uint8_t* out) const {
    const uint8_t* row = Stored(y);
    const int32_t width = Width();
    const int32_t bits = Bits();
    if (bits == 8 && greyIsIndex_) {
        std::memcpy(out, row, static_cast<size_t>(width));
    } else if (bits == 8) {
        for (int32_t x = 0; x < width; ++x) {
            out[x] = grey_[row[x]];
        }
    } else if (bits < 8) {
        for (int32_t x = 0; x < width; ++x) {
            out[x] = grey_[Index(row, x)];
        }
    } else {
        // The step is 3 or 4 bytes. Green is in the middle either way, and red and blue swap
        // between offsets 0 and 2; a fourth byte is ignored here.
        const int step = bits / 8;
        const int r = RedFirst() ? 0 : 2;
        const int b = 2 - r;
        for (int32_t x = 0; x < width; ++x, row += step) {
            out[x] = Luma(row[r], row[1], row[b]);
        }
    }
}

// Callers must read from the returned pointer, since `out` stays unfilled when the stored row is
// handed back.
const uint8_t* BitmapRows::GreyRow(int32_t y, uint8_t* out) const {
    if (Bits() == 8 && greyIsIndex_) {
        return Stored(y);
    }
    Grey(y, out);
    return out;
}

const uint8_t* BitmapRows::RgbRow(int32_t y, uint8_t* out) const {
    if (Bits() == 24 && RedFirst()) {
        return Stored(y);
    }
    Rgb(y, out);
    return out;
}

const uint8_t* BitmapRows::RgbaRow(int32_t y, uint8_t* out) const {
    if (Bits() == 32 && RedFirst()) {
        return Stored(y);
    }
    Rgba(y, out);
    return out;
}

void BitmapRows::Rgb(int32_t y, uint8_t* out) const {
    Colour<3>(y, out);
}

void BitmapRows::Rgba(int32_t y, uint8_t* out) const {
    Colour<4>(y, out);
}

// `out` needs Width times Channels bytes. The channel count is fixed at compile time, so the
// three-byte form has no test for alpha in its loop.
template <int Channels> void BitmapRows::Colour(int32_t y, uint8_t* out) const {
    const uint8_t* row = Stored(y);
    const int32_t width = Width();
    const int32_t bits = Bits();
    if (bits <= 8) {
        for (int32_t x = 0; x < width; ++x, out += Channels) {
            const RgbQuad& c = palette_[Index(row, x)];
            out[0] = c.rgbRed;
            out[1] = c.rgbGreen;
            out[2] = c.rgbBlue;
            if constexpr (Channels == 4) {
                out[3] = 255;
            }
        }
        return;
    }
    const int step = bits / 8;
    const int r = RedFirst() ? 0 : 2;
    const int b = 2 - r;
    for (int32_t x = 0; x < width; ++x, row += step, out += Channels) {
        out[0] = row[r];
        out[1] = row[1];
        out[2] = row[b];
        if constexpr (Channels == 4) {
            // Only 32-bit pixels have a fourth byte to read; at 24 bits row[3] would already
            // belong to the next pixel.
            out[3] = step == 4 ? row[3] : 255;
        }
    }
}

} // namespace PixmoraCli
