#pragma once

#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Describes a PostScript file by its EPSI preview (%%BeginPreview comments): 8-bit grey at the
// preview's size, format EPS_FORMAT_EPSI_PREVIEW. RESULT_NOT_RECOGNISED when it has none, or
// one that is damaged, too large for the kernel's pixel limit or for EPSI_TEXT_MAX; the caller
// then describes the file as it would without the preview option. The stream's position is
// left anywhere.
int32_t EpsDescribeEpsiPreview(INFODISPATCH* pDispatch);

} // namespace Pixmora::Kernel::Codecs
