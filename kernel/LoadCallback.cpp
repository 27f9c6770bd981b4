#include "kernel/LoadCallback.h"

#include "host/KernelMethods.h"
#include "host/Results.h"

#include <algorithm>
#include <cstring>

namespace Pixmora::Kernel {

int32_t StoreRowsCallback(FILEINFO* info, BitmapHandle* bitmap, uint8_t* buffer, uint32_t,
                          int32_t row, int32_t lines, void*) {
    if (bitmap == nullptr || !bitmap->Flags.Allocated || lines < 0 || row < 0 ||
        bitmap->Width < 0 || bitmap->Height < 0 || bitmap->BitsPerPixel <= 0) {
        return RESULT_INVALID_PARAMETER;
    }
    if (static_cast<int64_t>(row) + lines > bitmap->Height) {
        return RESULT_INVALID_PARAMETER;
    }
    if (lines == 0) {
        return RESULT_SUCCESS;
    }
    if (buffer == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    // A bitmap whose storage does not hold its rows (made by hand, or changed since it was
    // allocated) is refused rather than written past.
    if (!bitmap->HoldsItsRows()) {
        return RESULT_INVALID_PARAMETER;
    }
    const uint64_t bitmapRowBytes = PackedRowBytes(bitmap->Width, bitmap->BitsPerPixel);
    // The delivered rows follow each other at the file's row length when the description gives
    // one, else at the bitmap's; each is cut to what fits the bitmap.
    uint64_t stride = bitmapRowBytes;
    if (info != nullptr && info->Width > 0 && info->BitsPerPixel > 0) {
        stride = PackedRowBytes(info->Width, info->BitsPerPixel);
    }
    const auto copy = static_cast<size_t>(std::min(bitmapRowBytes, stride));
    if (copy == 0) {
        return RESULT_SUCCESS;
    }
    for (int32_t i = 0; i < lines; ++i) {
        uint8_t* target = bitmap->Row(bitmap->StorageRow(row + i));
        // A row the codec wrote in place is there already.
        if (target != buffer + i * stride) {
            std::memmove(target, buffer + i * stride, copy);
        }
    }
    return RESULT_SUCCESS;
}

bool KernelMethods::Pxm_StoresRowsOnly(const Codecs::Interfaces::FILEREADCALLBACK& callback) {
    using Store = decltype(&StoreRowsCallback);
    const Store* target = callback.target<Store>();
    return target != nullptr && *target == &StoreRowsCallback;
}

} // namespace Pixmora::Kernel
