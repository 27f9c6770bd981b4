#pragma once

#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Load a DOS EPS file through its TIFF (format 63) or WMF (format 64) preview section, which
// the sibling "TIF" or "WMF" reads through a window on the EPS file.
int32_t EpsLoadTiffPreview(LOADDISPATCH* pDispatch, FILEINFO* info);
int32_t EpsLoadWmfPreview(LOADDISPATCH* pDispatch, FILEINFO* info);

} // namespace Pixmora::Kernel::Codecs
