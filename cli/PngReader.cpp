/*
 * Loads PNG files into kernel bitmaps through libpng and describes their headers. ReadHeader reads
 * everything before the pixel data, chooses the transforms and settles the bitmap's depth; ReadPng
 * then checks the size, allocates, sets the palette and has ReadRows decode straight into the
 * bitmap. DescribePng stops after ReadHeader, so the depth it reports is the one ReadPng would
 * load. libpng signals errors with longjmp: ReadHeader and ReadRows turn that into false, and
 * their callers throw CliError with the message kept in the context.
 */
#include "cli/CliError.h"
#include "cli/PngIo.h"
#include "host/KernelMethods.h"
#include "host/Results.h"
#include "kernel/KernelSettings.h"
#include "support/PngState.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

namespace PixmoraCli {

using namespace Pixmora::Kernel;
using Pixmora::Kernel::Codecs::PngContext;
using Pixmora::Kernel::Codecs::PngState;

namespace {

// What ReadHeader passes on: the size, the depth to allocate and a copy of the palette, since the
// array png_get_PLTE hands out belongs to libpng.
struct PngLayout {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bits = 8;         // of the bitmap: 1, 8, 24 or 32
    bool palette = false; // an 8-bit bitmap with the file's palette
    int paletteSize = 0;
    png_color paletteColours[256] = {};
};

// Reads the header and sets the transforms that give the bitmap's layout. False on error.
bool ReadHeader(PngContext& c, std::FILE* file, PngLayout& layout) {
    // An error in a libpng call below returns here with a nonzero value. ReadRows needs a setjmp
    // of its own, because a jump into a function that has already returned is undefined.
    if (setjmp(png_jmpbuf(c.png)) != 0) {
        return false;
    }
    png_init_io(c.png, file);
    png_read_info(c.png, c.info);
    int depth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(c.png, c.info, &layout.width, &layout.height, &depth, &colourType, &interlace,
                 nullptr, nullptr);
    // Tested ahead of the colour type, because grey, palette and RGB images can each carry a tRNS
    // chunk.
    const bool transparency = png_get_valid(c.png, c.info, PNG_INFO_tRNS) != 0;

    if (depth == 16) {
        png_set_scale_16(c.png);
    }
    if (transparency) {
        // Transparency becomes an alpha channel; everything with alpha is RGBA.
        png_set_tRNS_to_alpha(c.png);
        // Palette indices and grey below 8 bits become full samples, then grey becomes three equal
        // channels, so a pixel ends as the four bytes that 32 bits promise.
        png_set_expand(c.png);
        png_set_gray_to_rgb(c.png);
        png_set_add_alpha(c.png, 0xFF, PNG_FILLER_AFTER);
        layout.bits = 32;
    } else if (colourType == PNG_COLOR_TYPE_GRAY && depth == 1) {
        layout.bits = 1;
    } else if (colourType == PNG_COLOR_TYPE_GRAY) {
        // Widens and rescales: the 2-bit levels 0 to 3 become 0, 85, 170 and 255, which suits the
        // plain grey palette ReadPng sets.
        png_set_expand_gray_1_2_4_to_8(c.png);
        layout.bits = 8;
    } else if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // Spreads indices of 1, 2 or 4 bits to one byte each without rescaling, so they still
        // point into the copied palette.
        png_set_packing(c.png);
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(c.png, c.info, &colours, &count) != 0 && colours != nullptr) {
            layout.paletteSize = std::min(count, 256);
            std::memcpy(layout.paletteColours, colours,
                        sizeof(png_color) * static_cast<size_t>(layout.paletteSize));
        }
        layout.palette = true;
        layout.bits = 8;
    } else if (colourType == PNG_COLOR_TYPE_RGB) {
        layout.bits = 24;
    } else {
        // Grey with alpha, or RGBA.
        png_set_gray_to_rgb(c.png);
        layout.bits = 32;
    }
    if (interlace != PNG_INTERLACE_NONE) {
        // Must be on before png_read_update_info, so that png_read_image can combine the passes of
        // an interlaced file.
        png_set_interlace_handling(c.png);
    }
    // Applies the transforms to the info, so png_get_rowbytes gives the converted row size that
    // ReadPng compares with the bitmap's.
    png_read_update_info(c.png, c.info);
    return true;
}

bool ReadRows(PngContext& c, png_bytepp rows) {
    if (setjmp(png_jmpbuf(c.png)) != 0) {
        return false;
    }
    png_read_image(c.png, rows);
    // Reads on to the end of the file's chunks, so damage found after the last row can still fail
    // the load.
    png_read_end(c.png, nullptr);
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::unique_ptr<std::FILE, FileCloser> OpenPng(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (file == nullptr) {
        throw CliError(RESULT_FILE_OPEN, path, std::string("cannot open: ") + std::strerror(errno));
    }
    return file;
}

} // namespace

bool HasPngSignature(const unsigned char* bytes, size_t size) {
    // The size goes first, since png_sig_cmp reads eight bytes.
    return size >= 8 && png_sig_cmp(bytes, 0, 8) == 0;
}

void ReadPng(const std::string& path, BitmapHandle& bitmap) {
    std::unique_ptr<std::FILE, FileCloser> file = OpenPng(path);
    PngState state(PngState::Reading);
    if (!state.Ready()) {
        throw CliError(RESULT_NO_MEMORY, path, "cannot start the PNG reader");
    }
    PngContext& c = state.Context();
    // A header may claim any size; the kernel's pixel limit decides before memory is taken.
    const uint64_t limit = KernelSettings::MaxPixels();
    // Lifts libpng's own limit per side to 2^31 - 1, which also keeps the int32_t casts of width
    // and height in range.
    png_set_user_limits(c.png, 0x7FFFFFFF, 0x7FFFFFFF);

    PngLayout layout;
    if (!ReadHeader(c, file.get(), layout)) {
        throw CliError(RESULT_FORMAT, path, std::string("bad PNG file: ") + c.message);
    }
    // Widened before multiplying: 65536 x 65536 would be 0 in 32 bits.
    const uint64_t pixels = uint64_t{layout.width} * layout.height;
    if (pixels > limit) {
        throw CliError(RESULT_NO_MEMORY, path,
                       "image too large: " + std::to_string(layout.width) + " x " +
                           std::to_string(layout.height) + " pixels, more than the limit of " +
                           std::to_string(limit));
    }
    const int32_t result = KernelMethods::Pxm_InitBitmap(
        &bitmap, sizeof(BitmapHandle), static_cast<int32_t>(layout.width),
        static_cast<int32_t>(layout.height), layout.bits);
    if (result != RESULT_SUCCESS) {
        throw CliError(result, path, "cannot allocate the image");
    }
    // libpng must produce no more bytes a row than the bitmap holds.
    if (png_get_rowbytes(c.png, c.info) > static_cast<size_t>(bitmap.BytesPerLine)) {
        throw CliError(RESULT_FORMAT, path, "unexpected PNG row layout");
    }
    bitmap.ViewPerspective = VIEW_TOP_LEFT;
    bitmap.Order = ORDER_RGB;
    std::array<RgbQuad, 256> palette{};
    if (layout.bits == 1) {
        // The zeroed entry 0 is already black and lacks only its reserved byte.
        palette[1] = RgbQuad{255, 255, 255, 255};
        palette[0].rgbReserved = 255;
        KernelMethods::Pxm_SetBitmapNewPalette(&bitmap, palette.data(), 2);
    } else if (layout.bits == 8) {
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<uint8_t>(i);
            palette[static_cast<size_t>(i)] = RgbQuad{v, v, v, 255};
        }
        if (layout.palette) {
            // Indices past the file's palette are shown as black, as PNG viewers do.
            for (int i = 0; i < 256; ++i) {
                const png_color colour =
                    i < layout.paletteSize ? layout.paletteColours[i] : png_color{0, 0, 0};
                // RgbQuad starts with blue and png_color with red, hence the swapped order.
                palette[static_cast<size_t>(i)] =
                    RgbQuad{colour.blue, colour.green, colour.red, 255};
            }
        }
        KernelMethods::Pxm_SetBitmapNewPalette(&bitmap, palette.data(), 256);
    }

    // png_read_image takes a pointer for each row, so no second copy of the pixels is needed.
    std::vector<png_bytep> rows(layout.height);
    for (png_uint_32 y = 0; y < layout.height; ++y) {
        rows[y] = bitmap.Row(static_cast<int32_t>(y));
    }
    if (!ReadRows(c, rows.data())) {
        throw CliError(RESULT_FILE_READ, path, std::string("bad PNG file: ") + c.message);
    }
}

// Allocates no bitmap and applies no pixel limit, so it can also describe an image that ReadPng
// refuses as too large.
ImageHeader DescribePng(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file = OpenPng(path);
    PngState state(PngState::Reading);
    if (!state.Ready()) {
        throw CliError(RESULT_NO_MEMORY, path, "cannot start the PNG reader");
    }
    png_set_user_limits(state.Context().png, 0x7FFFFFFF, 0x7FFFFFFF);
    PngLayout layout;
    if (!ReadHeader(state.Context(), file.get(), layout)) {
        throw CliError(RESULT_FORMAT, path,
                       std::string("bad PNG file: ") + state.Context().message);
    }
    return ImageHeader{static_cast<int32_t>(layout.width), static_cast<int32_t>(layout.height),
                       layout.bits, "Deflate"};
}

} // namespace PixmoraCli
