#pragma once

#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Picks the loader by the Format that describing the file left in pDispatch->pFileInfo.
int32_t EpsLoad(LOADDISPATCH* pDispatch);

} // namespace Pixmora::Kernel::Codecs
