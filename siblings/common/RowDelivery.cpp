/*
 * Checks or allocates the bitmap, then passes decoded rows to the load callback one at a time.
 * Begin must succeed before a row is delivered, because it sizes the shared row buffer and stores
 * the height from which Hand derives each row's flags. Both Deliver overloads end in Hand, whose
 * callback result goes back to the decoder unchanged.
 */
#include "siblings/common/RowDelivery.h"

#include "host/Bitmap.h"
#include "host/Delegates.h"
#include "host/KernelMethods.h"
#include "host/Results.h"

#include <algorithm>
#include <limits>
#include <new>

namespace Pixmora::Kernel::Codecs::Siblings {

int32_t RowDelivery::Begin(uint32_t width, uint32_t height, int32_t bits,
                           std::span<const RgbQuad> palette) {
    BitmapHandle* bitmap = dispatch_.pBitmap;
    if (bitmap == nullptr || !dispatch_.pfnCallback) {
        return RESULT_INVALID_PARAMETER;
    }
    // Sides are cast to int32_t below, so a larger value would turn negative there.
    constexpr auto kMaxSide = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        return RESULT_FORMAT;
    }
    if (!bitmap->Flags.Allocated) {
        const int32_t r =
            KernelMethods::Pxm_InitBitmap(bitmap, bitmap->uStructSize, static_cast<int32_t>(width),
                                          static_cast<int32_t>(height), bits);
        if (r != RESULT_SUCCESS) {
            return r;
        }
    } else if (bitmap->Width != static_cast<int32_t>(width) ||
               bitmap->Height != static_cast<int32_t>(height) || bitmap->BitsPerPixel != bits) {
        // The callback copies whole bitmap rows from our buffer: a bitmap of another shape
        // would be filled with rows that do not fit it.
        return RESULT_INVALID_PARAMETER;
    }
    if (bits == 1 || bits == 8) {
        std::vector<RgbQuad> entries(palette.begin(), palette.end());
        // Only ever shortens the list: at 1 bit at most 2 entries stay, at 8 bits at most 256. A
        // shorter palette is passed with its own count.
        entries.resize(std::min<size_t>(entries.size(), size_t{1} << bits));
        const int32_t r = KernelMethods::Pxm_SetBitmapNewPalette(
            bitmap, entries.data(), static_cast<int32_t>(entries.size()));
        if (r != RESULT_SUCCESS) {
            return r;
        }
    }
    bitmap->ViewPerspective = VIEW_TOP_LEFT;
    bitmap->Order = ORDER_RGB;

    // Pixel bytes only: 10 pixels at 24 bits give (240 + 7) / 8 = 30.
    rowBytes_ = static_cast<size_t>(PackedRowBytes(width, static_cast<uint32_t>(bits)));
    // A bitmap with longer rows of its own widens the buffer to match. A negative BytesPerLine
    // counts as 0, since the cast to unsigned would otherwise make it huge.
    const uint64_t padded =
        std::max<uint64_t>(PaddedRowBytes(width, static_cast<uint32_t>(bits)),
                           static_cast<uint64_t>(std::max<int64_t>(bitmap->BytesPerLine, 0)));
    try {
        row_.assign(static_cast<size_t>(padded), 0);
    } catch (const std::bad_alloc&) {
        return RESULT_NO_MEMORY;
    }
    height_ = height;
    return RESULT_SUCCESS;
}

int32_t RowDelivery::Deliver(uint32_t row) {
    return Hand(row, row_.data());
}

int32_t RowDelivery::Deliver(uint32_t row, std::span<const uint8_t> bytes) {
    // The buffer may still hold an earlier row, so the missing tail is zeroed: with 28 of 30 bytes
    // given, bytes 28 and 29 become 0.
    if (bytes.size() < rowBytes_) {
        std::copy(bytes.begin(), bytes.end(), row_.begin());
        std::fill(row_.begin() + static_cast<ptrdiff_t>(bytes.size()),
                  row_.begin() + static_cast<ptrdiff_t>(rowBytes_), uint8_t{0});
        return Hand(row, row_.data());
    }
    // The callback's buffer is not const in its type; the kernel's only reads it, and the
    // decoder writes the next row over it anyway.
    return Hand(row, const_cast<uint8_t*>(bytes.data()));
}

int32_t RowDelivery::Hand(uint32_t row, uint8_t* buffer) {
    return dispatch_.pfnCallback(dispatch_.pFileInfo, dispatch_.pBitmap, buffer,
                                 Interfaces::RowFlagsOf(row, height_), static_cast<int32_t>(row), 1,
                                 dispatch_.pUserData);
}

} // namespace Pixmora::Kernel::Codecs::Siblings
