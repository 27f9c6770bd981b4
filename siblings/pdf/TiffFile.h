#pragma once

#include "siblings/common/RowDelivery.h"

#include <cstdint>
#include <string>

namespace Pixmora::Kernel::Codecs::Siblings {

// Hands the uncompressed TIFF file gs's tiffscaled24 device wrote (an anti-aliased page scaled
// down, 8-bit RGB in one plane) to `rows` as 24-bit rows, after beginning them; samples as they
// stand. The image must be `width` x `height`: the renderer was asked for that page.
// RESULT_RENDERER when the file is missing, of another shape, layout or compression, or damaged;
// the rows' results otherwise.
int32_t DeliverTiff(const std::string& path, uint32_t width, uint32_t height, RowDelivery& rows);

} // namespace Pixmora::Kernel::Codecs::Siblings
