#include "support/ColourBitmap.h"

#include "host/KernelMethods.h"
#include "host/Results.h"

namespace Pixmora::Kernel::Codecs {

int32_t CmykBitmapToRgb(const BitmapHandle& cmyk, BitmapHandle& rgb,
                        const ColourProfiles& profiles) {
    if (cmyk.BitsPerPixel != 32 || !cmyk.Flags.Allocated || !cmyk.HoldsItsRows()) {
        return RESULT_INVALID_PARAMETER;
    }
    const int32_t r =
        KernelMethods::Pxm_InitBitmap(&rgb, sizeof(BitmapHandle), cmyk.Width, cmyk.Height, 24);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    rgb.ViewPerspective = cmyk.ViewPerspective;
    rgb.Order = ORDER_RGB;
    if (cmyk.Width > 0 && cmyk.Height > 0) {
        ColourTransform::CmykToRgb(profiles)->ConvertRows(
            cmyk.Data.data(), static_cast<size_t>(cmyk.BytesPerLine), rgb.Data.data(),
            static_cast<size_t>(rgb.BytesPerLine), static_cast<size_t>(cmyk.Width),
            static_cast<size_t>(cmyk.Height));
    }
    return RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs
