#pragma once

#include "host/Bitmap.h"

#include <cstdint>
#include <string>

namespace PixmoraCli {

// A kernel bitmap, top row first, of `width` x `height` pixels packed `channels` bytes a pixel:
// 1 gives 8-bit grey, 3 gives 24-bit RGB. CliError (for `file`) when it cannot be allocated.
void BitmapFromPixels(const uint8_t* pixels, int32_t width, int32_t height, int channels,
                      Pixmora::Kernel::BitmapHandle& bitmap, const std::string& file);

} // namespace PixmoraCli
