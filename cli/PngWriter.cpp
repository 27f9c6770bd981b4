/*
 * Writes a bitmap's rows as a PNG through libpng. WritePng has PlanFor choose the smallest fitting
 * shape from the pixel kind and bit depth, then WriteAll sets the header chunks and sends the rows
 * one by one, each converted by PrepareRow or taken directly from the bitmap. A libpng error jumps
 * back into WriteAll, which returns false so that WritePng can throw CliError.
 */
#include "cli/CliError.h"
#include "cli/PngIo.h"
#include "host/Results.h"
#include "support/PngState.h"

#include <cmath>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace PixmoraCli {

using namespace Pixmora::Kernel;
using Pixmora::Kernel::Codecs::PngContext;
using Pixmora::Kernel::Codecs::PngState;

namespace {

enum class PngShape { Bilevel, OneBitPalette, Grey, Rgb, Rgba };

struct PngPlan {
    PngShape shape;
    int depth;
    int colourType;
};

// Four components leave the switch by break and share the final return, so the function has a
// result after the switch as well.
PngPlan PlanFor(const BitmapRows& rows) {
    switch (rows.Kind()) {
    case PixelKind::Bilevel:
        return {PngShape::Bilevel, 1, PNG_COLOR_TYPE_GRAY};
    case PixelKind::Grey:
        // A 1-bit picture stays 1 bit even when its two levels are not black and white.
        return rows.Bits() == 1 ? PngPlan{PngShape::OneBitPalette, 1, PNG_COLOR_TYPE_PALETTE}
                                : PngPlan{PngShape::Grey, 8, PNG_COLOR_TYPE_GRAY};
    case PixelKind::Colour:
        return rows.Bits() == 1 ? PngPlan{PngShape::OneBitPalette, 1, PNG_COLOR_TYPE_PALETTE}
                                : PngPlan{PngShape::Rgb, 8, PNG_COLOR_TYPE_RGB};
    case PixelKind::FourComponent:
        break;
    }
    return {PngShape::Rgba, 8, PNG_COLOR_TYPE_RGB_ALPHA};
}

// Fills `out` with image row y in the plan's layout; returns the bytes to hand to libpng,
// which may be the bitmap's own row.
const uint8_t* PrepareRow(const BitmapRows& rows, const PngPlan& plan, int32_t y, uint8_t* out) {
    const int32_t width = rows.Width();
    switch (plan.shape) {
    case PngShape::Bilevel: {
        const uint8_t* stored = rows.Stored(y);
        if (rows.OneIsWhite()) {
            return stored; // PNG's grey 1 is white too
        }
        const auto bytes = static_cast<size_t>((width + 7) / 8);
        for (size_t i = 0; i < bytes; ++i) {
            // Turns a stored 1 for black into PNG's 1 for white: 0xF0 becomes 0x0F. Padding bits
            // flip too, but they lie past the width and are not part of the picture.
            out[i] = static_cast<uint8_t>(~stored[i]);
        }
        return out;
    }
    case PngShape::OneBitPalette:
        return rows.Stored(y);
    case PngShape::Grey:
        return rows.GreyRow(y, out);
    case PngShape::Rgb:
        return rows.RgbRow(y, out);
    case PngShape::Rgba:
        return rows.RgbaRow(y, out);
    }
    return out;
}

bool WriteAll(PngContext& c, std::FILE* file, const BitmapRows& rows, const PngPlan& plan,
              png_colorp palette, int paletteSize, uint8_t* buffer, double xDpi, double yDpi) {
    // Errors below jump back here. The buffer and the PngState belong to WritePng, so the jump
    // skips no destructor in this function.
    if (setjmp(png_jmpbuf(c.png)) != 0) {
        return false;
    }
    png_init_io(c.png, file);
    png_set_IHDR(c.png, c.info, static_cast<png_uint_32>(rows.Width()),
                 static_cast<png_uint_32>(rows.Height()), plan.depth, plan.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (plan.shape == PngShape::OneBitPalette) {
        // Has to be set before png_write_info, which writes the palette ahead of the image data.
        png_set_PLTE(c.png, c.info, palette, paletteSize);
    }
    // pHYs counts pixels per metre.
    if (xDpi > 0 && yDpi > 0 && xDpi < 1e7 && yDpi < 1e7) {
        // An inch is 0.0254 m, so 300 dpi becomes 11811 pixels per metre. The bound of 1e7 keeps
        // the result near 394 million at most, within 32 bits.
        png_set_pHYs(c.png, c.info, static_cast<png_uint_32>(std::lround(xDpi / 0.0254)),
                     static_cast<png_uint_32>(std::lround(yDpi / 0.0254)), PNG_RESOLUTION_METER);
    }
    png_set_compression_level(c.png, PNG_COMPRESSION_LEVEL);
    // One fixed filter instead of libpng's trial of all five on every row: about twice as fast,
    // and on photographs and gradients hardly larger.
    png_set_filter(c.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(c.png, c.info);
    for (int32_t y = 0; y < rows.Height(); ++y) {
        // One buffer serves all rows, because libpng takes its own copy of the row before
        // png_write_row returns.
        png_write_row(c.png, PrepareRow(rows, plan, y, buffer));
    }
    png_write_end(c.png, nullptr);
    return true;
}

} // namespace

void WritePng(std::FILE* out, const BitmapRows& rows, const std::string& name, double xDpi,
              double yDpi) {
    PngState state(PngState::Writing);
    if (!state.Ready()) {
        throw CliError(RESULT_NO_MEMORY, name, "cannot start the PNG writer");
    }
    const PngPlan plan = PlanFor(rows);
    png_color palette[2] = {};
    // Filled for any image, but WriteAll hands it to libpng only for OneBitPalette.
    for (uint32_t i = 0; i < 2; ++i) {
        const RgbQuad& entry = rows.Entry(i);
        palette[i] = png_color{entry.rgbRed, entry.rgbGreen, entry.rgbBlue};
    }
    // Four bytes a pixel hold the widest shape, RGBA; the others use only the front of the buffer.
    std::vector<uint8_t> buffer(static_cast<size_t>(rows.Width()) * 4 + 8);
    if (!WriteAll(state.Context(), out, rows, plan, palette, 2, buffer.data(), xDpi, yDpi)) {
        throw CliError(RESULT_FILE_WRITE, name,
                       std::string("cannot write PNG: ") + state.Context().message);
    }
}

} // namespace PixmoraCli
