#pragma once

#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Describes a DOS EPS file (through the sibling codecs) or a raster EPS (by its statements) in
// pDispatch->pInfo. 1 described, 0 not recognised, -1 no memory, -13 missing record or field.
int32_t EpsGetInfo(INFODISPATCH* pDispatch);

} // namespace Pixmora::Kernel::Codecs
