#pragma once

#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Describes a plain PostScript file in pDispatch->pInfo by following its header's statements
// and definitions to an image or colorimage call, whose width, height and bits per sample it
// reads. `pszStatement` is the caller's EPS_STATEMENT_SIZE-byte working buffer. The stream is
// left just after the statement that led to the call. 1 described (Format 16), 0 not
// described, -1 a definition could not be stored.
int32_t EpsDescribePostScript(INFODISPATCH* pDispatch, char* pszStatement);

} // namespace Pixmora::Kernel::Codecs
