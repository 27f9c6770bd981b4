/*
 * Allocates a bitmap's pixel buffer and fills in its palette for the codecs. Sizes are checked in
 * 64-bit arithmetic before memory is requested, and the bitmap's fields are written only once the
 * new buffer is in place, so a failed initialisation leaves the old picture intact. Failures come
 * back as result codes, with std::bad_alloc turned into RESULT_NO_MEMORY.
 */
#include "host/Bitmap.h"
#include "host/KernelMethods.h"
#include "host/Results.h"
#include "kernel/KernelSettings.h"
#include "kernel/PageAdvice.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

namespace Pixmora::Kernel {

namespace {

constexpr int32_t kMaxPaletteEntries = 256;

} // namespace

int32_t KernelMethods::Pxm_InitBitmap(BitmapHandle* bitmap, uint32_t uStructSize, int32_t width,
                                      int32_t height, int32_t bitsPerPixel) {
    if (bitmap == nullptr || width < 0 || height < 0 || !IsBitmapDepth(bitsPerPixel)) {
        return RESULT_INVALID_PARAMETER;
    }
    // width, height < 2^31 and bits <= 32: each product below fits in 64 bits.
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // Too many pixels is answered like a failed allocation, not like a bad argument.
    if (pixels > KernelSettings::MaxPixels()) {
        return RESULT_NO_MEMORY;
    }
    const uint64_t bytesPerLine = PaddedRowBytes(width, bitsPerPixel);
    const uint64_t rows = static_cast<uint64_t>(height);
    // A height of 0 skips the division and goes on to succeed with an empty buffer.
    if (rows != 0 && bytesPerLine > std::numeric_limits<uint64_t>::max() / rows) {
        return RESULT_NO_MEMORY;
    }
    const uint64_t total = bytesPerLine * rows;
    // Staying within max_size() keeps reserve from throwing std::length_error, which the handler
    // below does not catch.
    if (total > std::min<uint64_t>(bitmap->Data.max_size(),
                                   static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))) {
        return RESULT_NO_MEMORY;
    }
    try {
        // A fresh vector: the old pixels are released even when the sizes match, and every byte
        // starts at zero.
        std::vector<uint8_t> data;
        data.reserve(static_cast<size_t>(total)); // allocated, not yet touched
        // The advice must come between reserve and resize: resize writes the zeros, and it stays
        // within the capacity, so the advised block is not moved.
        AdviseHugePages(data.data(), data.capacity());
        PrefaultForWriting(data.data(), data.capacity());
        data.resize(static_cast<size_t>(total));
        bitmap->Data.swap(data);
    } catch (const std::bad_alloc&) {
        return RESULT_NO_MEMORY;
    }
    // Palette and nColors keep their earlier values.
    bitmap->uStructSize = uStructSize;
    bitmap->Width = width;
    bitmap->Height = height;
    bitmap->BitsPerPixel = bitsPerPixel;
    bitmap->BytesPerLine = static_cast<int64_t>(bytesPerLine);
    bitmap->Flags.Allocated = true;
    return RESULT_SUCCESS;
}

int32_t KernelMethods::Pxm_SetBitmapNewPalette(BitmapHandle* bitmap, const RgbQuad* palette,
                                               int32_t count) {
    if (bitmap == nullptr || count < 0 || count > kMaxPaletteEntries ||
        (palette == nullptr && count > 0)) {
        return RESULT_INVALID_PARAMETER;
    }
    try {
        // A null palette with count 0 is an empty range and clears the palette.
        bitmap->Palette.assign(palette, palette + count);
    } catch (const std::bad_alloc&) {
        return RESULT_NO_MEMORY;
    }
    bitmap->nColors = count;
    return RESULT_SUCCESS;
}

void KernelMethods::Pxm_SetDefaultAlphaValues(std::span<RgbQuad> palette) {
    for (RgbQuad& entry : palette) {
        // 255 is full opacity; the colour channels stay as they are.
        entry.rgbReserved = 255;
    }
}

} // namespace Pixmora::Kernel
