#pragma once

#include "host/Export.h"

#include <cstdint>
#include <string>

namespace Pixmora::Kernel {

// "RESULT_FORMAT" for -9, ...; "RESULT_UNKNOWN" for a value the kernel does not name.
PXM_API const char* ResultName(int32_t result);
// A short English sentence for the result, for messages.
PXM_API const char* ResultDescription(int32_t result);

} // namespace Pixmora::Kernel
