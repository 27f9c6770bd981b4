/*
 * Gives the caller's bitmap fresh storage through Pxm_InitBitmap, then resets how its pixels are
 * read.
 */
#include "kernel/NewBitmap.h"

#include "host/KernelMethods.h"
#include "host/Results.h"

namespace Pixmora::Kernel {

int32_t Pxm_NewBitmap(BitmapHandle& bitmap, int32_t width, int32_t height, int32_t bits) {
    const int32_t result =
        KernelMethods::Pxm_InitBitmap(&bitmap, bitmap.uStructSize, width, height, bits);
    if (result != RESULT_SUCCESS) {
        return result;
    }
    // Reached only on success; after a failure these four fields aren't assigned here.
    bitmap.Order = ORDER_RGB;
    bitmap.ViewPerspective = VIEW_TOP_LEFT;
    bitmap.nColors = 0;
    bitmap.Palette.clear();
    return RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel
