/*
 * Loads the EPSI preview of an EPS file as an 8-bit grey bitmap and hands it to the load callback
 * one row at a time, top row first. The text is read through the record's redirect set, checked
 * against the pixel limit, and decoded whole before the bitmap is touched.
 */
#include "load/EpsLoadEpsi.h"

#include "container/EpsiPreview.h"
#include "container/EpsiStream.h"
#include "host/CodecSettings.h"
#include "host/KernelMethods.h"
#include "host/Redirects.h"
#include "host/Results.h"
#include "host/StreamGuard.h"

#include <algorithm>
#include <array>
#include <vector>

namespace Pixmora::Kernel::Codecs {

int32_t EpsLoadEpsiPreview(LOADDISPATCH* pDispatch, FILEINFO* info) {
    if (pDispatch == nullptr || pDispatch->pBitmap == nullptr || !pDispatch->pfnCallback ||
        !pDispatch->pszFile.has_value() || pDispatch->pRedirects == nullptr || info == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    KernelCodecsRedirects& redirects = *pDispatch->pRedirects;
    StreamGuard guard(redirects,
                      redirects.Open(*pDispatch->pszFile, OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ));
    if (guard.Get() == nullptr) {
        return RESULT_FILE_OPEN;
    }
    // The text is held in memory from here on, so the stream can be closed before decoding and
    // before any callback runs.
    const std::optional<std::string> text = Container::ReadEpsiText(redirects, guard.Get());
    guard.Close();
    std::string message;
    std::optional<Container::EpsiPicture> picture;
    if (text) {
        // The size is multiplied in 64 bits: 70,000 by 70,000 is 4,900,000,000, which would wrap
        // in 32.
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t depth = 0;
        // The pixel limit before the picture is decoded into memory of its size.
        if (Container::ReadEpsiHeader(*text, width, height, depth, message) &&
            uint64_t{width} * height > CodecSettings::MaxPixels()) {
            return RESULT_NO_MEMORY;
        }
        picture = Container::ReadEpsiPicture(*text, message);
    }
    // Empty when the text could not be read or the picture could not be decoded; both end as a
    // format error.
    if (!picture) {
        return RESULT_FORMAT;
    }
    const auto width = static_cast<int32_t>(picture->width);
    const auto height = static_cast<int32_t>(picture->height);
    BitmapHandle& bitmap = *pDispatch->pBitmap;
    // A bitmap that is already allocated keeps its storage; only an unallocated one is set up at
    // the picture's size.
    if (!bitmap.Flags.Allocated && KernelMethods::Pxm_InitBitmap(&bitmap, bitmap.uStructSize, width,
                                                                 height, 8) != RESULT_SUCCESS) {
        return RESULT_NO_MEMORY;
    }
    std::array<RgbQuad, 256> palette{};
    KernelMethods::Pxm_SetDefaultAlphaValues(palette);
    for (size_t i = 0; i < palette.size(); ++i) {
        // Entry i is the grey (i, i, i), so the picture's grey bytes serve directly as palette
        // indexes.
        palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<uint8_t>(i);
    }
    KernelMethods::Pxm_SetBitmapNewPalette(&bitmap, palette.data(), 256);
    bitmap.ViewPerspective = VIEW_TOP_LEFT;
    info->Width = width;
    info->Height = height;
    info->BitsPerPixel = 8;
    // The callback may read a whole bitmap row (of a bitmap the caller allocated) from the buffer.
    std::vector<uint8_t> row(
        std::max<size_t>(static_cast<size_t>(width), static_cast<size_t>(bitmap.BytesPerLine)));
    for (int32_t y = 0; y < height; ++y) {
        // Rows lie packed at width bytes each: with a width of 300, row 2 starts at byte 600.
        std::copy_n(picture->grey.data() + static_cast<size_t>(width) * y, width, row.data());
        const uint32_t flags = Interfaces::RowFlagsOf(y, height);
        const int32_t result = pDispatch->pfnCallback(pDispatch->pFileInfo, &bitmap, row.data(),
                                                      flags, y, 1, pDispatch->pUserData);
        // Any other answer stops the load and becomes its result, with the earlier rows already
        // delivered.
        if (result != RESULT_SUCCESS) {
            return result;
        }
    }
    return RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs
