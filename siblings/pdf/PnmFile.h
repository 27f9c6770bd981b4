#pragma once

#include "siblings/common/RowDelivery.h"

#include <cstdint>
#include <string>

namespace Pixmora::Kernel::Codecs::Siblings {

// Hands the first image of a binary PPM file (P6, 8-bit samples) to `rows` as 24-bit RGB rows,
// after beginning it. The image must be `width` x `height`: the renderer was asked for that page.
// RESULT_RENDERER when the file is missing, of another shape or short.
int32_t DeliverPpm(const std::string& path, uint32_t width, uint32_t height, RowDelivery& rows);

} // namespace Pixmora::Kernel::Codecs::Siblings
