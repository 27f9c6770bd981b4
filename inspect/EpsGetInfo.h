#pragma once

#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// LOADFILEOPTION::Flags bit: load a DOS EPS file through its preview, not its PostScript.
inline constexpr uint32_t EPS_LOAD_USE_PREVIEW = LOAD_OPTION_USE_PREVIEW;

// Describes a DOS EPS file (through the sibling codecs) or a raster EPS (by its statements) in
// pDispatch->pInfo. 1 described, 0 not recognised, -1 no memory, -13 missing record or field.
int32_t EpsGetInfo(INFODISPATCH* pDispatch);

} // namespace Pixmora::Kernel::Codecs
