#pragma once

#include "host/Codec.h"
#include "host/Export.h"

#include <string>

namespace Pixmora::Kernel {

// The codec with the short name `name` ("EPS", "TIF", ...), loaded from its module in the codec
// directory on first use and kept for the life of the process. Null when there is no such module
// or it offers no codec; such a failure is not remembered, so a later call tries again.
// Thread-safe.
PXM_API Codecs::DefaultCodec* LoadKernelCodec(const std::string& name);

} // namespace Pixmora::Kernel
