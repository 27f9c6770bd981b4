#pragma once

#include "siblings/pdf/raster/ImageDecoder.h"
#include "siblings/pdf/raster/ImagePlan.h"

#include <cstddef>
#include <cstdint>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// How a checked plan's samples are laid out and what each row becomes.
enum class OutputKind {
    Gray1,     // 1-bit grey: the packed samples, inverted when `invertBits`
    Gray8,     // 8-bit grey through the component's table
    Rgb24,     // R, G, B through the components' tables
    Cmyk24,    // C, M, Y, K through the tables, then to R, G, B
    Index8,    // palette indices (the table gives the index, clamped to hival)
    MaskBits,  // imagemask as 1 bit: black where it paints (the colour is black or white)
    MaskGray8, // imagemask as grey: the colour's grey where it paints, white elsewhere
    MaskRgb24, // imagemask in colour
};

struct ImageLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    int bits = 8;        // per component
    int components = 1;  // of the data: 1 (grey, indexed, mask), 3 or 4
    bool planar = false; // one source per component
    // Bytes of a data row: all components interleaved, or one component's plane when planar.
    size_t dataRowBytes = 0;
    OutputKind output = OutputKind::Gray8;
    bool invertBits = false;
    int outBits = 8;        // of a delivered pixel
    size_t outRowBytes = 0; // of an image row before the placement turns it
};

// Checks a plan against the pixel limit and for sense; fills the layout and the delivered shape.
// RESULT_SUCCESS, RESULT_FORMAT or RESULT_NO_MEMORY.
int32_t LayoutOf(const ImagePlan& plan, uint64_t maxPixels, ImageLayout& layout,
                 DecodedShape& shape);

// Components of a colour space (Indexed: 1).
int ComponentsOf(ColorSpace space);

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
