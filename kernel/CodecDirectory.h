#pragma once

#include "host/Export.h"

#include <string>

namespace Pixmora::Kernel {

// The directory the kernel loads codec modules from when PIXMORA_CODEC_PATH is not set: the
// folder PIXMORA_CODEC_SUBDIR ("pixmora/codecs") beside libPixmora.Kernel.so itself when it
// exists, as in an installed tree or a package that carries the kernel and its modules together;
// else the directory the build put the modules in. Found once per process.
PXM_API const std::string& DefaultCodecDirectory();

// The directory in force now: PIXMORA_CODEC_PATH when set and not empty, else
// DefaultCodecDirectory(); a directory the application set (KernelSettings::SetCodecDirectory)
// comes before both.
PXM_API std::string CodecDirectory();

} // namespace Pixmora::Kernel
