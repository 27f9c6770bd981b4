#pragma once

#include "host/FileInfo.h"
#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Loads the EPSI preview that describing the file found (EPS_FORMAT_EPSI_PREVIEW) as 8-bit grey,
// top row first, with no renderer. RESULT_FORMAT when the preview is no longer there or is
// damaged, RESULT_NO_MEMORY when the bitmap cannot be had.
int32_t EpsLoadEpsiPreview(LOADDISPATCH* pDispatch, FILEINFO* info);

} // namespace Pixmora::Kernel::Codecs
