#pragma once

#include "host/Bitmap.h"
#include "host/FileInfo.h"
#include "support/ColourTransform.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// A 24-bit RGB bitmap of the picture a 32-bit CMYK bitmap holds (C, M, Y, K in each pixel's
// bytes, whatever its Order), through the conversion the profiles give; same size and storage
// order, Order RGB. RESULT_SUCCESS, RESULT_INVALID_PARAMETER for any other depth or a bitmap
// whose storage does not hold its rows, or the kernel's answer when the new one cannot be made.
int32_t CmykBitmapToRgb(const BitmapHandle& cmyk, BitmapHandle& rgb,
                        const ColourProfiles& profiles);

// Whether a bitmap of that file holds CMYK samples: 32 bits of a CMYK picture.
inline bool HoldsCmyk(const BitmapHandle& bitmap, int32_t colorSpace) {
    return bitmap.BitsPerPixel == 32 && colorSpace == COLOR_SPACE_CMYK;
}

} // namespace Pixmora::Kernel::Codecs
