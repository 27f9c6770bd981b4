/*
 * Converts a CMYK bitmap by filling a second, 24-bit bitmap and then trading storage with it. The
 * caller's bitmap is not touched until the conversion is done, so each early return leaves it as
 * it was.
 */
#include "support/ColourBitmap.h"

#include "host/KernelMethods.h"
#include "host/Results.h"

#include <utility>

namespace Pixmora::Kernel::Codecs {

int32_t CmykBitmapToRgb(BitmapHandle& bitmap, const ColourProfiles& profiles) {
    if (bitmap.BitsPerPixel != 32 || !bitmap.Flags.Allocated || !bitmap.HoldsItsRows()) {
        return RESULT_INVALID_PARAMETER;
    }
    BitmapHandle rgb;
    const int32_t r =
        KernelMethods::Pxm_InitBitmap(&rgb, sizeof(BitmapHandle), bitmap.Width, bitmap.Height, 24);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    if (bitmap.Width > 0 && bitmap.Height > 0) {
        ColourTransform::CmykToRgb(profiles)->ConvertRows(
            bitmap.Data.data(), static_cast<size_t>(bitmap.BytesPerLine), rgb.Data.data(),
            static_cast<size_t>(rgb.BytesPerLine), static_cast<size_t>(bitmap.Width),
            static_cast<size_t>(bitmap.Height));
    }
    // Depth, stride and order must change together with the storage, since 24-bit rows are laid
    // out differently; width and height stay.
    std::swap(bitmap.Data, rgb.Data);
    bitmap.BitsPerPixel = 24;
    bitmap.BytesPerLine = rgb.BytesPerLine;
    bitmap.Order = ORDER_RGB;
    return RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs
