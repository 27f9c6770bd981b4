#pragma once

#include "host/Bitmap.h"

#include <array>
#include <cstdint>

namespace PixmoraCli {

// What a bitmap holds, as the writers see it.
enum class PixelKind {
    Bilevel,       // 1 bit, black and white
    Grey,          // 4 or 8 bits (or 1 bit) through a grey palette
    Colour,        // a colour palette, or 24 bits
    FourComponent, // 32 bits: four components, written as they stand
};

// Reads the rows of a kernel bitmap top row first, whatever its ViewPerspective, Order and
// depth, as grey levels, RGB or four components. The palette is resolved once.
class BitmapRows {
public:
    // The bitmap must be Usable().
    explicit BitmapRows(const Pixmora::Kernel::BitmapHandle& bitmap);

    // Whether the bitmap's fields and storage agree: a depth of 1, 4, 8, 24 or 32 and Height
    // rows of BytesPerLine bytes that hold Width pixels.
    static bool Usable(const Pixmora::Kernel::BitmapHandle& bitmap);

    PixelKind Kind() const { return kind_; }
    int32_t Width() const { return bitmap_.Width; }
    int32_t Height() const { return bitmap_.Height; }
    int32_t Bits() const { return bitmap_.BitsPerPixel; }

    // The stored bytes of image row `y` counted from the top.
    const uint8_t* Stored(int32_t y) const { return bitmap_.Row(bitmap_.StorageRow(y)); }
    // For 1-bit bitmaps: whether index 1 is the white one (else index 0 is).
    bool OneIsWhite() const { return grey_[1] >= grey_[0]; }
    bool RedFirst() const { return bitmap_.Order != Pixmora::Kernel::ORDER_BGR; }

    // Width bytes of grey levels: palettes through their luma, colour through
    // (299 R + 587 G + 114 B) / 1000 rounded, as the kernel's save conversion does.
    void Grey(int32_t y, uint8_t* out) const;
    // 3 x Width bytes, red first.
    void Rgb(int32_t y, uint8_t* out) const;
    // 4 x Width bytes: red, green, blue and the fourth component (255 where there is none).
    void Rgba(int32_t y, uint8_t* out) const;
    // The same rows where the stored bytes already are them (8-bit indices that are their own
    // grey levels, 24 or 32 bits red first): the stored row itself, without a copy; else `out`,
    // filled as above.
    const uint8_t* GreyRow(int32_t y, uint8_t* out) const;
    const uint8_t* RgbRow(int32_t y, uint8_t* out) const;
    const uint8_t* RgbaRow(int32_t y, uint8_t* out) const;
    // The palette entry of an index, resolved: the bitmap's, or grey levels where it has none.
    const Pixmora::Kernel::RgbQuad& Entry(uint32_t index) const { return palette_[index & 0xFF]; }
    int32_t PaletteSize() const { return 1 << (Bits() <= 8 ? Bits() : 8); }

private:
    uint32_t Index(const uint8_t* row, int32_t x) const;
    // Rgb (3 channels) and Rgba (4).
    template <int Channels> void Colour(int32_t y, uint8_t* out) const;

    const Pixmora::Kernel::BitmapHandle& bitmap_;
    PixelKind kind_ = PixelKind::Colour;
    std::array<Pixmora::Kernel::RgbQuad, 256> palette_{};
    std::array<uint8_t, 256> grey_{};
    bool greyIsIndex_ = false; // every index is its own grey level: 8-bit rows are copied
};

// (299 R + 587 G + 114 B) / 1000, rounded.
inline uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

} // namespace PixmoraCli
