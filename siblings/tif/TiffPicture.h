#pragma once

#include "host/Bitmap.h"
#include "siblings/tif/TiffHandle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings {

// How the first image of a TIFF file reaches the kernel: its size, the depth it is delivered at
// (1 bit with a palette for bilevel images, 8 bits with the file's palette for palette images,
// else 24-bit RGB or 32-bit RGBA) and the facts FILEINFO tells.
struct TiffPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t bits = 0;
    std::vector<RgbQuad> palette; // 1- and 8-bit deliveries
    std::string compression;
    int32_t pages = 0;
    // 8-bit CMYK samples, interleaved, in strips, top row first: read as they are and turned into
    // RGB through the colour profiles, not libtiff's RGBA rule.
    bool cmyk = false;
    // Pixels per inch as the file's XResolution, YResolution and ResolutionUnit say; 0 where
    // they are missing, unitless (an aspect ratio only) or outside 1 to 100000.
    double xResolution = 0;
    double yResolution = 0;
};

// Describes the current directory of `tiff`. A result code: RESULT_FORMAT for an image that is
// damaged or of a kind libtiff cannot turn into RGBA.
int32_t DescribeTiff(TIFF* tiff, TiffPicture& picture);

// The name FILEINFO::Compression gives a TIFF compression scheme.
std::string TiffCompressionName(uint16_t compression);

} // namespace Pixmora::Kernel::Codecs::Siblings
