#pragma once

#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Loads a DOS EPS file through its PostScript section (format 300): copies the section into a
// temporary file that the sibling "PDF" loads by name.
int32_t EpsLoadPostScript(LOADDISPATCH* pDispatch, FILEINFO* info);

} // namespace Pixmora::Kernel::Codecs
