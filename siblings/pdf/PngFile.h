#pragma once

#include "siblings/common/RowDelivery.h"

#include <cstdint>
#include <string>

namespace Pixmora::Kernel::Codecs::Siblings {

// Hands the PNG file gs's png16m or pngalpha device wrote to `rows`, after beginning it: 8-bit
// RGB as 24-bit rows, or with `alpha` 8-bit RGBA as 32-bit rows, samples as they stand (gs's
// colour profile in the file describes them; nothing is converted). The image must be `width` x
// `height`: the renderer was asked for that page. RESULT_RENDERER when the file is missing, of
// another shape or type, or damaged; the rows' results otherwise.
int32_t DeliverPng(const std::string& path, uint32_t width, uint32_t height, bool alpha,
                   RowDelivery& rows);

} // namespace Pixmora::Kernel::Codecs::Siblings
