#pragma once

#include "host/Bitmap.h"
#include "host/FileInfo.h"
#include "support/ColourTransform.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Makes a 32-bit CMYK bitmap (C, M, Y, K in each pixel's bytes, whatever its Order) the 24-bit
// RGB picture it shows, through the conversion the profiles give; same size and storage order,
// Order RGB. RESULT_SUCCESS; RESULT_INVALID_PARAMETER for any other depth or a bitmap whose
// storage does not hold its rows; or the kernel's answer when the new rows cannot be had (the
// bitmap is then unchanged).
int32_t CmykBitmapToRgb(BitmapHandle& bitmap, const ColourProfiles& profiles);

// Whether a bitmap of that file holds CMYK samples: 32 bits of a CMYK picture.
inline bool HoldsCmyk(const BitmapHandle& bitmap, int32_t colorSpace) {
    return bitmap.BitsPerPixel == 32 && colorSpace == COLOR_SPACE_CMYK;
}

} // namespace Pixmora::Kernel::Codecs
