#pragma once

#include "host/Export.h"
#include "host/KernelObject.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// The number of the kernel's one reading of a file (for one describe and the load after it)
// that `stream` reads, or 0 when it is not such a view (a file a codec opened itself, a window
// over a section). Two streams with the same number read the same bytes of the same open file,
// so what a codec learnt of the file through one holds for the other. Implemented by the kernel.
PXM_API uint64_t ReadingSerial(const KernelStream* stream);

} // namespace Pixmora::Kernel::Codecs
