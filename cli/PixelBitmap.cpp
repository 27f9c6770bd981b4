/*
 * Copies tightly packed grey or RGB pixels into a newly initialised kernel bitmap, marked top-left
 * and RGB to match the order of the data copied.
 */
#include "cli/PixelBitmap.h"

#include "cli/CliError.h"
#include "host/KernelMethods.h"
#include "host/Results.h"

#include <algorithm>

namespace PixmoraCli {

using namespace Pixmora::Kernel;

void BitmapFromPixels(const uint8_t* pixels, int32_t width, int32_t height, int channels,
                      BitmapHandle& bitmap, const std::string& file) {
    const int32_t result = KernelMethods::Pxm_InitBitmap(&bitmap, sizeof(BitmapHandle), width,
                                                         height, channels == 1 ? 8 : 24);
    if (result != RESULT_SUCCESS) {
        throw CliError(result, file, "cannot allocate the picture");
    }
    bitmap.ViewPerspective = VIEW_TOP_LEFT;
    bitmap.Order = ORDER_RGB;
    // Widened before multiplying, so that large pictures do not overflow 32 bits.
    const auto rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    for (int32_t y = 0; y < height; ++y) {
        // Copied row by row, since only the source is known to have no padding.
        std::copy_n(pixels + rowBytes * static_cast<size_t>(y), rowBytes, bitmap.Row(y));
    }
}

} // namespace PixmoraCli
