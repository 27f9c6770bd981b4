/*
 * Reads the tags of the current TIFF directory and decides how its picture will be delivered.
 * DescribeTiff first refuses sizes and kinds that cannot be decoded, then starts from 24 or 32
 * bits and narrows to 1 or 8 where a palette can stand for the samples. It also marks the CMYK
 * files simple enough to be read as raw scanlines, and adds page count and resolution. The decoder
 * relies on these choices agreeing with what libtiff's RGBA reader produces.
 */
#include "siblings/tif/TiffPicture.h"

#include "host/Results.h"

#include <algorithm>
#include <cmath>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

// libtiff's colormaps hold 16-bit values, but some writers store 8-bit ones; libtiff's RGBA
// reader takes the map as 8-bit when no value exceeds 255, and so does the palette made here.
uint8_t ColormapValue(uint16_t value, bool eightBit) {
    // A 16-bit value keeps its high byte: 0x8000 becomes 128. Shifting an 8-bit map the same way
    // would turn every entry black.
    return static_cast<uint8_t>(eightBit ? value : value >> 8);
}

// Extra samples of another kind, such as unspecified ones, do not count as alpha, so such a
// picture is delivered without it.
bool HasAlpha(TIFF* tiff) {
    uint16_t count = 0;
    uint16_t* types = nullptr;
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &count, &types) != 1 ||
        types == nullptr) {
        return false;
    }
    for (uint16_t i = 0; i < count; ++i) {
        if (types[i] == EXTRASAMPLE_ASSOCALPHA || types[i] == EXTRASAMPLE_UNASSALPHA) {
            return true;
        }
    }
    return false;
}

// The picture's resolution in pixels per inch; 0 and 0 where the file gives none in inches or
// centimetres that makes sense.
void ReadResolution(TIFF* tiff, double& x, double& y) {
    x = 0;
    y = 0;
    float xValue = 0;
    float yValue = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xValue) != 1 ||
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yValue) != 1 ||
        (unit != RESUNIT_INCH && unit != RESUNIT_CENTIMETER)) {
        return;
    }
    // Dots per centimetre times 2.54 gives dots per inch: 118 becomes 299.72.
    const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    const auto sensible = [](double v) { return std::isfinite(v) && v >= 1 && v <= 100000; };
    // Both axes must make sense, or both stay 0; the caller never gets half a resolution. The
    // finite test also rejects infinities and NaN from damaged rationals.
    if (sensible(xValue * perInch) && sensible(yValue * perInch)) {
        x = xValue * perInch;
        y = yValue * perInch;
    }
}

} // namespace

std::string TiffCompressionName(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
        return "None";
    case COMPRESSION_CCITTRLE:
        return "CCITT RLE";
    case COMPRESSION_CCITTFAX3:
        return "CCITT G3";
    case COMPRESSION_CCITTFAX4:
        return "CCITT G4";
    case COMPRESSION_LZW:
        return "LZW";
    case COMPRESSION_OJPEG:
        return "Old JPEG";
    case COMPRESSION_JPEG:
        return "JPEG";
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return "Deflate";
    case COMPRESSION_PACKBITS:
        return "PackBits";
    case COMPRESSION_CCITTRLEW:
        return "CCITT RLEW";
    case COMPRESSION_LZMA:
        return "LZMA";
    case COMPRESSION_ZSTD:
        return "ZSTD";
    case COMPRESSION_WEBP:
        return "WebP";
    default:
        return "Unknown (" + std::to_string(compression) + ")";
    }
}

int32_t DescribeTiff(TIFF* tiff, TiffPicture& picture) {
    uint32_t width = 0;
    uint32_t height = 0;
    // The upper bounds let both sides be handed on as signed 32-bit numbers.
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1 || width == 0 || height == 0 ||
        width > INT32_MAX || height > INT32_MAX) {
        return RESULT_FORMAT;
    }
    char message[1024] = {};
    // Asked before anything is filled in, so a refusal here leaves `picture` as it was.
    if (TIFFRGBAImageOK(tiff, message) != 1) {
        return RESULT_FORMAT;
    }
    // Previews written by some tools lack these tags; the defaults are TIFF's own.
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    uint16_t photometric = 0;
    // Kept apart from the value, because 0 is itself a valid photometric (min-is-white) and cannot
    // stand for a missing tag.
    const bool hasPhotometric = TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) == 1;
    const bool alpha = HasAlpha(tiff);

    picture = TiffPicture{};
    picture.width = width;
    picture.height = height;
    picture.compression = TiffCompressionName(compression);
    picture.bits = alpha ? 32 : 24;

    // One-sample pictures that match neither branch, such as 8-bit greyscale, stay at 24 bits.
    if (!alpha && samplesPerPixel == 1) {
        if (hasPhotometric && photometric == PHOTOMETRIC_PALETTE && bitsPerSample <= 8) {
            uint16_t* red = nullptr;
            uint16_t* green = nullptr;
            uint16_t* blue = nullptr;
            if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || red == nullptr ||
                green == nullptr || blue == nullptr) {
                return RESULT_FORMAT;
            }
            // The colormap holds one value per channel for each possible sample, so 4 bits per
            // sample mean 16 entries. The limit of 8 bits keeps every index within a byte.
            const size_t entries = size_t{1} << bitsPerSample;
            bool eightBit = true;
            for (size_t i = 0; i < entries; ++i) {
                // One value of 256 or more in any channel makes the whole map 16-bit; the scale
                // must be settled before the first entry is converted.
                eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
            }
            picture.palette.resize(entries);
            for (size_t i = 0; i < entries; ++i) {
                picture.palette[i].rgbRed = ColormapValue(red[i], eightBit);
                picture.palette[i].rgbGreen = ColormapValue(green[i], eightBit);
                picture.palette[i].rgbBlue = ColormapValue(blue[i], eightBit);
                picture.palette[i].rgbReserved = 255;
            }
            // Samples of 2 or 4 bits are widened to one byte per pixel; their palette keeps its 4
            // or 16 entries.
            picture.bits = bitsPerSample == 1 ? 1 : 8;
        } else if (bitsPerSample == 1 &&
                   (!hasPhotometric || photometric == PHOTOMETRIC_MINISWHITE ||
                    photometric == PHOTOMETRIC_MINISBLACK)) {
            // The same order serves both bilevel kinds, because the decoder looks up finished
            // colours, not samples. In a min-is-white file sample 0 expands to white and is
            // delivered as index 1.
            picture.palette = {RgbQuad{0, 0, 0, 255}, RgbQuad{255, 255, 255, 255}};
            picture.bits = 1;
        }
    }

    uint16_t inkSet = INKSET_CMYK;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    // DecodeCmykTiff reads scanlines in file order and takes four bytes per pixel, so tiles,
    // separate planes, other orientations and other sample layouts must not set this flag. They go
    // through the RGBA reader instead. `bits` is already 24 here, the depth of the converted rows.
    picture.cmyk = !alpha && hasPhotometric && photometric == PHOTOMETRIC_SEPARATED &&
                   inkSet == INKSET_CMYK && samplesPerPixel == 4 && bitsPerSample == 8 &&
                   planar == PLANARCONFIG_CONTIG && orientation == ORIENTATION_TOPLEFT &&
                   TIFFIsTiled(tiff) == 0;

    // The number of images, counted by libtiff (which guards against loops in the chain).
    picture.pages = std::max<int32_t>(1, static_cast<int32_t>(TIFFNumberOfDirectories(tiff)));
    ReadResolution(tiff, picture.xResolution, picture.yResolution);
    return RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
