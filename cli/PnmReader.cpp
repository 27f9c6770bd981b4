/*
 * Loads PNM files into kernel bitmaps and describes their headers. PnmReader, working on a
 * ByteReader, supplies the parsed header, the bitmap depth and the sample decoding; the code here
 * checks the claimed size, allocates, sets the palette and passes the bitmap's memory to ReadRows.
 * The checks come before the allocation, so a header with false dimensions is refused before it
 * costs memory.
 */
#include "support/PnmReader.h"
#include "cli/CliError.h"
#include "cli/PnmIo.h"
#include "host/KernelMethods.h"
#include "host/Results.h"
#include "kernel/KernelSettings.h"
#include "support/ByteReader.h"

#include <algorithm>
#include <array>
#include <string>

namespace PixmoraCli {

using namespace Pixmora::Kernel;
using Pixmora::Kernel::Codecs::ByteReader;
using Pixmora::Kernel::Codecs::PnmHeader;
using Pixmora::Kernel::Codecs::PnmReader;

namespace {

// With two entries the levels are 0 and 255; with 256 each entry equals its index, so a sample is
// its own grey level.
void SetPalette(BitmapHandle& bitmap, int entries) {
    std::array<RgbQuad, 256> palette{};
    for (int i = 0; i < entries; ++i) {
        const auto v = static_cast<uint8_t>(entries == 2 ? i * 255 : i);
        palette[static_cast<size_t>(i)] = RgbQuad{v, v, v, 255};
    }
    KernelMethods::Pxm_SetBitmapNewPalette(&bitmap, palette.data(), entries);
}

} // namespace

ImageHeader DescribePnm(const std::string& path) {
    ByteReader in(path);
    const PnmReader reader(in);
    const PnmHeader& header = reader.Header();
    // Types 1 to 3 store samples as text, the others as binary, and the compression field reports
    // that difference.
    const bool plain = header.type >= 1 && header.type <= 3;
    return ImageHeader{static_cast<int32_t>(header.width), static_cast<int32_t>(header.height),
                       reader.Bits(), plain ? "plain" : "None"};
}

void ReadPnm(const std::string& path, BitmapHandle& bitmap) {
    ByteReader in(path);
    PnmReader reader(in);
    const PnmHeader& header = reader.Header();

    // Both sides are below 2^31, so the product fits; the kernel's limit applies, and sizes far
    // beyond any memory are refused whatever it is set to.
    const uint64_t pixels = header.width * header.height;
    const uint64_t limit = std::min<uint64_t>(KernelSettings::MaxPixels(), uint64_t{1} << 48);
    if (pixels > limit) {
        throw CliError(RESULT_NO_MEMORY, path,
                       "image too large: " + std::to_string(header.width) + " x " +
                           std::to_string(header.height) + " pixels, more than the limit of " +
                           std::to_string(limit));
    }
    // Skipped when the remaining length is unknown; a short file then shows only while the rows
    // are read.
    if (const auto remaining = in.Remaining();
        remaining && *remaining < reader.LeastRasterBytes()) {
        throw CliError(RESULT_FILE_READ, path,
                       "truncated PNM file: " + std::to_string(*remaining) +
                           " bytes of image data, at least " +
                           std::to_string(reader.LeastRasterBytes()) + " needed");
    }

    const int32_t bits = reader.Bits();
    const int32_t result = KernelMethods::Pxm_InitBitmap(&bitmap, sizeof(BitmapHandle),
                                                         static_cast<int32_t>(header.width),
                                                         static_cast<int32_t>(header.height), bits);
    if (result != RESULT_SUCCESS) {
        throw CliError(result, path, "cannot allocate the image");
    }
    bitmap.ViewPerspective = VIEW_TOP_LEFT;
    bitmap.Order = ORDER_RGB;
    if (bits == 1) {
        SetPalette(bitmap, 2);
    } else if (bits == 8) {
        SetPalette(bitmap, 256);
    }
    // Gets just the first row and the stride, so it relies on the rows lying BytesPerLine apart in
    // memory, top row first.
    reader.ReadRows(bitmap.Row(0), static_cast<size_t>(bitmap.BytesPerLine), header.height);
}

} // namespace PixmoraCli
