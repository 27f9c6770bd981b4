#pragma once

#include "host/FormatCodes.h"
#include "host/KernelObject.h"

#include <cstdint>
#include <string>

namespace Pixmora::Kernel {

// FILEINFO::ColorSpace: the colour space of the file's picture, where the codec knows it. A
// 32-bit bitmap of a CMYK picture holds C, M, Y and K; the other 32-bit bitmaps are RGBA.
inline constexpr int32_t COLOR_SPACE_UNKNOWN = 0;
inline constexpr int32_t COLOR_SPACE_GRAY = 1;
inline constexpr int32_t COLOR_SPACE_RGB = 2;
inline constexpr int32_t COLOR_SPACE_CMYK = 3;
inline constexpr int32_t COLOR_SPACE_INDEXED = 4;

// "Gray", "RGB", "CMYK", "Indexed", or "" where unknown.
inline const char* ColorSpaceName(int32_t space) {
    switch (space) {
    case COLOR_SPACE_GRAY:
        return "Gray";
    case COLOR_SPACE_RGB:
        return "RGB";
    case COLOR_SPACE_CMYK:
        return "CMYK";
    case COLOR_SPACE_INDEXED:
        return "Indexed";
    default:
        return "";
    }
}

// What a codec's fltInfo tells about a file.
class PXM_API FILEINFO : public KernelRecord {
public:
    ~FILEINFO() override;
    int32_t Format = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitsPerPixel = 0;
    int32_t SizeMem = 0;
    int32_t TotalPages = 0;
    std::string Compression;
    int32_t ColorSpace = COLOR_SPACE_UNKNOWN;
    // The picture's own resolution in pixels per inch, where the file says it (0: unknown).
    double XResolution = 0;
    double YResolution = 0;
    // Why the "PDF" sibling's own reader of the program left the page to the renderer
    // ("operator 'show' paints text"); empty where it answered, or where no such reader ran.
    std::string NativeDecline;
};

// The colour space of a description: the codec's word where it gives one; else, for the EPS
// codec's raster layout (format 16), which describes only sizes and depth, what its depth
// implies: grey up to 8 bits, RGB at 24, and at 32 the four components of CMYK that a
// "4 colorimage" paints.
inline int32_t DescribedColorSpace(const FILEINFO& info) {
    if (info.ColorSpace != COLOR_SPACE_UNKNOWN || info.Format != Codecs::EPS_FORMAT_RASTER) {
        return info.ColorSpace;
    }
    switch (info.BitsPerPixel) {
    case 1:
    case 4:
    case 8:
        return COLOR_SPACE_GRAY;
    case 24:
        return COLOR_SPACE_RGB;
    case 32:
        return COLOR_SPACE_CMYK;
    default:
        return COLOR_SPACE_UNKNOWN;
    }
}

// LOADFILEOPTION::Flags bit: load a DOS EPS file through its preview, not its PostScript.
inline constexpr uint32_t LOAD_OPTION_USE_PREVIEW = 0x20000;

class PXM_API LOADFILEOPTION : public KernelRecord {
public:
    ~LOADFILEOPTION() override;
    uint32_t Flags = 0;
};

} // namespace Pixmora::Kernel
