#pragma once

#include "siblings/common/RowDelivery.h"
#include "siblings/tif/TiffPicture.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs::Siblings {

// Decodes the current image of `tiff` through libtiff's RGBA reader, top row first whatever the
// file's orientation, and delivers it at the depth `picture` gives. `rows` must have been begun
// with that shape. A result code: RESULT_NO_MEMORY when the image passes
// CodecSettings::MaxPixels or its raster cannot be had, RESULT_FORMAT for damaged data, or the
// load callback's own refusal.
int32_t DecodeTiff(TIFF* tiff, const TiffPicture& picture, RowDelivery& rows);

} // namespace Pixmora::Kernel::Codecs::Siblings
