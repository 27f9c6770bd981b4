#pragma once

#include "host/Bitmap.h"
#include "host/Export.h"

#include <cstdint>

namespace Pixmora::Kernel {

// Makes `bitmap` a zeroed picture of width x height at `bits` (1, 4, 8, 24 or 32) per pixel, top
// row first and in RGB order (24 bits: R, G, B; 32 bits: R, G, B, A), ready for the caller to
// fill row by row (BitmapHandle::Row) and save. 1-, 4- and 8-bit pictures have no palette
// entries, which reads as the default grey levels (black and white for 1 bit); give them one
// with KernelMethods::Pxm_SetBitmapNewPalette. Old pixels are released.
// RESULT_SUCCESS; RESULT_INVALID_PARAMETER for a negative size or another depth; RESULT_NO_MEMORY
// past KernelSettings::MaxPixels or when the memory cannot be had.
// Thread safety: safe on different bitmaps at once; `bitmap` is the caller's, not kept.
PXM_API int32_t Pxm_NewBitmap(BitmapHandle& bitmap, int32_t width, int32_t height, int32_t bits);

} // namespace Pixmora::Kernel
