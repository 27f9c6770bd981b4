#pragma once

#include "host/Bitmap.h"
#include "host/Delegates.h"
#include "host/Export.h"

#include <cstdint>
#include <span>

namespace Pixmora::Kernel {

class PXM_API KernelMethods {
public:
    // Allocates the bitmap's pixels (zeroed) for width x height at bits 1, 4, 8, 24 or 32 and sets
    // its fields; Flags.Allocated becomes true. RESULT_INVALID_PARAMETER for a missing bitmap, a
    // negative size or another depth; RESULT_NO_MEMORY when the byte count would overflow, the
    // pixel count passes KernelSettings::MaxPixels, or the memory cannot be had.
    static int32_t Pxm_InitBitmap(BitmapHandle* bitmap, uint32_t uStructSize, int32_t width,
                                  int32_t height, int32_t bitsPerPixel);
    // Copies the first `count` entries (at most 256) into the bitmap's palette; nColors = count.
    static int32_t Pxm_SetBitmapNewPalette(BitmapHandle* bitmap, const RgbQuad* palette,
                                           int32_t count);
    // Sets every entry's alpha to opaque (255).
    static void Pxm_SetDefaultAlphaValues(std::span<RgbQuad> palette);
    // Whether `callback` is the kernel's own, which does nothing with a delivered row but store
    // it at its place in the bitmap: a codec may then write the rows there itself and deliver
    // each from where it lies. Any other callback gets rows from the codec's own memory.
    static bool Pxm_StoresRowsOnly(const Codecs::Interfaces::FILEREADCALLBACK& callback);
};

} // namespace Pixmora::Kernel
