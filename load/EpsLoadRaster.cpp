#include "load/EpsLoadRaster.h"

#include "host/Bitmap.h"
#include "host/CodecSettings.h"
#include "host/Delegates.h"
#include "host/KernelMethods.h"
#include "host/Redirects.h"
#include "host/Results.h"
#include "host/StreamGuard.h"
#include "inspect/EpsGetInfo.h"
#include "load/ReadByte.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <optional>

namespace Pixmora::Kernel::Codecs {

namespace {

struct Depth {
    int32_t paletteSize = 0; // 0: the bitmap gets no palette of the loader's
    int64_t bytesPerRow = 0;
};

// The loadable depths; nothing for any other.
std::optional<Depth> DepthOf(int32_t bitsPerPixel, int64_t width) {
    const auto bytesPerRow = static_cast<int64_t>(PackedRowBytes(width, bitsPerPixel));
    switch (bitsPerPixel) {
    case 1:
        return Depth{2, bytesPerRow};
    case 4:
        return Depth{16, bytesPerRow};
    case 8:
        return Depth{256, bytesPerRow};
    case 24:
    case 32:
        return Depth{0, bytesPerRow};
    default:
        return std::nullopt;
    }
}

// 2 entries: black and white; 16: steps of 17, so that 15 is white as PostScript shows it; 256:
// every level.
void SetGreyLevels(std::array<RgbQuad, 256>& palette, int32_t bits, int32_t entries) {
    for (int32_t i = 0; i < entries; ++i) {
        const uint8_t level = DefaultGreyLevel(bits, static_cast<uint32_t>(i));
        palette[i].rgbRed = level;
        palette[i].rgbGreen = level;
        palette[i].rgbBlue = level;
    }
}

} // namespace

int32_t EpsLoadRaster(LOADDISPATCH* pDispatch, FILEINFO* info) {
    if (pDispatch == nullptr || pDispatch->pBitmap == nullptr || !pDispatch->pfnCallback ||
        !pDispatch->pszFile.has_value() || pDispatch->pRedirects == nullptr || info == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    KernelCodecsRedirects& redirects = *pDispatch->pRedirects;
    BitmapHandle& bitmap = *pDispatch->pBitmap;
    const int32_t callerOrder = bitmap.Order;

    KernelStream* stream =
        redirects.Open(*pDispatch->pszFile, OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
    if (stream == nullptr) {
        return RESULT_FILE_OPEN;
    }
    StreamGuard guard(redirects, stream);
    // Closes on the ordinary ways out, so that an error of Close reaches the caller.
    auto closeWith = [&guard](int32_t result) {
        guard.Close();
        return result;
    };

    // Describe the file again on this stream; it is left at the first digit of the image data.
    // A failure leaves `info` as the kernel's earlier inspection had it.
    INFODISPATCH describe(redirects);
    describe.fd = stream;
    describe.pInfo = info;
    EpsGetInfo(&describe);

    // An image with no pixels delivers no rows; the bitmap is still made, empty.
    const int32_t width = std::max(info->Width, 0);
    const int32_t height = std::max(info->Height, 0);
    const std::optional<Depth> depth = DepthOf(info->BitsPerPixel, width);
    if (!depth.has_value()) {
        return closeWith(RESULT_FORMAT);
    }
    // Every row is decoded whole into the row buffer and the callback may read the bitmap's row
    // bytes from it, so it holds the larger of both; it must fit the kernel's 32-bit sizes.
    const int64_t rowBufferSize =
        std::max({static_cast<int64_t>(std::max(width, bitmap.Width)) * 4 + 16, depth->bytesPerRow,
                  bitmap.BytesPerLine});
    if (rowBufferSize > std::numeric_limits<int32_t>::max()) {
        return closeWith(RESULT_NO_MEMORY);
    }

    // A bitmap the caller allocated does not pass through Pxm_InitBitmap, whose pixel limit is
    // the guard against files that claim huge images; the row buffer, sized from the file's
    // width, is held to the same limit.
    if (bitmap.Flags.Allocated &&
        static_cast<uint64_t>(std::max(width, 1)) * static_cast<uint64_t>(std::max(height, 1)) >
            CodecSettings::MaxPixels()) {
        return closeWith(RESULT_NO_MEMORY);
    }
    if (!bitmap.Flags.Allocated &&
        KernelMethods::Pxm_InitBitmap(&bitmap, bitmap.uStructSize, width, height,
                                      info->BitsPerPixel) != RESULT_SUCCESS) {
        return closeWith(RESULT_NO_MEMORY); // too large for the kernel
    }

    std::array<RgbQuad, 256> palette{};
    KernelMethods::Pxm_SetDefaultAlphaValues(palette);
    if (depth->paletteSize > 0) {
        SetGreyLevels(palette, info->BitsPerPixel, depth->paletteSize);
        bitmap.nColors = depth->paletteSize;
    }
    if (bitmap.nColors > 0) {
        KernelMethods::Pxm_SetBitmapNewPalette(
            &bitmap, palette.data(),
            std::min(bitmap.nColors, static_cast<int32_t>(palette.size())));
    }

    bitmap.ViewPerspective = VIEW_TOP_LEFT;
    bitmap.Order = callerOrder == ORDER_RGB || callerOrder == ORDER_BGR ? callerOrder : ORDER_RGB;

    // The reader needs at least one byte of window.
    const uint32_t inputSize = std::max<uint32_t>(pDispatch->uNominalBufSize, 1);
    std::unique_ptr<uint8_t[]> input(new (std::nothrow) uint8_t[inputSize]);
    if (input == nullptr) {
        return closeWith(RESULT_NO_MEMORY);
    }
    std::unique_ptr<uint8_t[]> row(new (std::nothrow)
                                       uint8_t[static_cast<size_t>(rowBufferSize)]());
    if (row == nullptr) {
        return closeWith(RESULT_NO_MEMORY);
    }

    DUMMYDISPATCH reads(redirects);
    READBYTE reader;
    reader.pDispatch = &reads;
    reader.fd = stream;
    reader.buffer = input.get();
    reader.buffer_length = inputSize;
    EpsFillReadByte(&reader);

    const int32_t rows = width > 0 ? height : 0;
    const auto bytesPerRow = static_cast<int32_t>(depth->bytesPerRow);
    for (int32_t y = 0; y < rows; ++y) {
        EpsReadHexBytes(&reader, row.get(), bytesPerRow);
        const uint32_t flags = Interfaces::RowFlagsOf(y, rows);
        const int32_t result = pDispatch->pfnCallback(pDispatch->pFileInfo, &bitmap, row.get(),
                                                      flags, y, 1, pDispatch->pUserData);
        if (result != RESULT_SUCCESS) {
            return closeWith(result);
        }
    }
    return closeWith(RESULT_SUCCESS);
}

} // namespace Pixmora::Kernel::Codecs
