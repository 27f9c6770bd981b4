#pragma once

#include "cli/BitmapRows.h"

#include <cstdint>
#include <vector>

namespace PixmoraCli {

// The picture resampled to `width` x `height`, top row first, `channels` bytes a pixel (3: RGB,
// 4: RGBA): each output pixel is the mean of the source pixels its box covers (at least one),
// so that shrinking averages and enlarging repeats. Both sides at least 1.
std::vector<uint8_t> ScaledPixels(const BitmapRows& rows, int64_t width, int64_t height,
                                  int channels);

} // namespace PixmoraCli
