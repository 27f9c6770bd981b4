/*
 * Turns an opened TIFF into rows at the depth its TiffPicture gives. DecodeTiff sends plain CMYK
 * files scanline by scanline through the colour profiles; other pictures are first expanded whole
 * into a 32-bit raster by libtiff, then packed row by row. For 1- and 8-bit pictures the packing
 * turns colours back into palette indices. Both paths fill the buffer from RowDelivery::Row, then
 * call Deliver, and stop at the first result that is not success.
 */
#include "siblings/tif/TiffDecode.h"

#include "host/CodecSettings.h"
#include "host/Results.h"
#include "support/ColourTransform.h"

#include <memory>
#include <new>
#include <unordered_map>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

// Red goes in the low byte, the order of libtiff's RGBA raster, so a masked raster pixel can serve
// as a key directly: 0x12, 0x34, 0x56 gives 0x563412.
uint32_t PackRgb(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) |
           (static_cast<uint32_t>(b) << 16);
}

// The RGBA reader expands palette images to colours; the index of each colour in the file's
// palette gives the pixel back (entries of the same colour are interchangeable).
std::unordered_map<uint32_t, uint8_t> PaletteIndex(const std::vector<RgbQuad>& palette) {
    std::unordered_map<uint32_t, uint8_t> index;
    // Runs backwards so that the lowest index wins among equal colours: if entries 2 and 5 match,
    // 5 is stored first and then overwritten by 2. The index fits a byte because DescribeTiff
    // makes palettes of at most 256 entries.
    for (size_t i = palette.size(); i-- > 0;) {
        index[PackRgb(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue)] =
            static_cast<uint8_t>(i);
    }
    return index;
}

// Writes one row of raster pixels at the given depth. Depths 1 and 8 go through the palette index;
// 24 and 32 copy the channels in R, G, B(, A) order and ignore it.
void PackRow(const uint32_t* pixels, uint32_t width, int32_t bits,
             const std::unordered_map<uint32_t, uint8_t>& index, uint8_t* out) {
    // Neighbouring pixels mostly share a colour: one remembered answer spares most lookups.
    uint32_t lastColour = 0xFFFFFFFFu;
    uint8_t lastIndex = 0;
    auto lookup = [&](uint32_t abgr) -> uint8_t {
        // Alpha is dropped, as the keys have none. The masked value never exceeds 0xFFFFFF, so the
        // initial lastColour cannot match and the first pixel is always looked up.
        const uint32_t colour = abgr & 0xFFFFFFu;
        if (colour != lastColour) {
            const auto it = index.find(colour);
            lastColour = colour;
            // A colour missing from the palette becomes index 0.
            lastIndex = it != index.end() ? it->second : 0;
        }
        return lastIndex;
    };
    switch (bits) {
    case 1:
        for (uint32_t x = 0; x < width; ++x) {
            if (lookup(pixels[x]) != 0) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Both branches
                // write their bit, so what the buffer held before does not show through; padding
                // bits after the last pixel are left alone.
                out[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
            } else {
                out[x / 8] &= static_cast<uint8_t>(~(0x80u >> (x % 8)));
            }
        }
        break;
    case 8:
        for (uint32_t x = 0; x < width; ++x) {
            out[x] = lookup(pixels[x]);
        }
        break;
    case 24:
        for (uint32_t x = 0; x < width; ++x) {
            out[3 * x] = static_cast<uint8_t>(TIFFGetR(pixels[x]));
            out[3 * x + 1] = static_cast<uint8_t>(TIFFGetG(pixels[x]));
            out[3 * x + 2] = static_cast<uint8_t>(TIFFGetB(pixels[x]));
        }
        break;
    default:
        for (uint32_t x = 0; x < width; ++x) {
            out[4 * x] = static_cast<uint8_t>(TIFFGetR(pixels[x]));
            out[4 * x + 1] = static_cast<uint8_t>(TIFFGetG(pixels[x]));
            out[4 * x + 2] = static_cast<uint8_t>(TIFFGetB(pixels[x]));
            out[4 * x + 3] = static_cast<uint8_t>(TIFFGetA(pixels[x]));
        }
        break;
    }
}

// CMYK scanlines through the colour profiles, as the PostScript renderer shows CMYK.
int32_t DecodeCmykTiff(TIFF* tiff, const TiffPicture& picture, RowDelivery& rows) {
    const tmsize_t scanline = TIFFScanlineSize(tiff);
    // The conversion takes `width` pixels of four bytes from this buffer, so a shorter scanline
    // would be read past its end.
    if (scanline < static_cast<tmsize_t>(picture.width) * 4) {
        return RESULT_FORMAT;
    }
    std::unique_ptr<uint8_t[]> cmyk(new (std::nothrow) uint8_t[static_cast<size_t>(scanline)]);
    if (cmyk == nullptr) {
        return RESULT_NO_MEMORY;
    }
    const auto toRgb = ColourTransform::CmykToRgb(SettingsProfiles());
    for (uint32_t y = 0; y < picture.height; ++y) {
        if (TIFFReadScanline(tiff, cmyk.get(), y, 0) != 1) {
            return RESULT_FORMAT;
        }
        toRgb->Convert(cmyk.get(), rows.Row(), picture.width);
        const int32_t r = rows.Deliver(y);
        if (r != RESULT_SUCCESS) {
            return r;
        }
    }
    return RESULT_SUCCESS;
}

} // namespace

int32_t DecodeTiff(TIFF* tiff, const TiffPicture& picture, RowDelivery& rows) {
    if (picture.cmyk) {
        return DecodeCmykTiff(tiff, picture, rows);
    }
    // Widened before multiplying, since two 32-bit sides can overflow 32 bits: 70000 x 70000 is
    // 4.9 billion. The second test keeps the byte size of the raster within size_t.
    const uint64_t pixels = static_cast<uint64_t>(picture.width) * picture.height;
    if (pixels > CodecSettings::MaxPixels() || pixels > SIZE_MAX / sizeof(uint32_t)) {
        return RESULT_NO_MEMORY;
    }
    std::unique_ptr<uint32_t[]> raster(new (std::nothrow) uint32_t[static_cast<size_t>(pixels)]);
    if (raster == nullptr) {
        return RESULT_NO_MEMORY;
    }
    // Stop at the first damaged strip or tile: a damaged preview is an error, not a picture.
    if (TIFFReadRGBAImageOriented(tiff, picture.width, picture.height, raster.get(),
                                  ORIENTATION_TOPLEFT, 1) != 1) {
        return RESULT_FORMAT;
    }
    const auto index = PaletteIndex(picture.palette);
    for (uint32_t y = 0; y < picture.height; ++y) {
        PackRow(raster.get() + static_cast<size_t>(y) * picture.width, picture.width, picture.bits,
                index, rows.Row());
        const int32_t r = rows.Deliver(y);
        if (r != RESULT_SUCCESS) {
            return r;
        }
    }
    return RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
