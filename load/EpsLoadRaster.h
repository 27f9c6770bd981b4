#pragma once

#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Loads a raster EPS (format 16): describes it again on its own stream, then decodes the
// hexadecimal rows and hands them to pDispatch->pfnCallback top row first.
int32_t EpsLoadRaster(LOADDISPATCH* pDispatch, FILEINFO* info);

} // namespace Pixmora::Kernel::Codecs
