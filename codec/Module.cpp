// The module's two entry points: the kernel creates the codec object by its type name.

#include "codec/Codec.h"
#include "host/KernelCodecs.h"

PXM_CODEC_MODULE(Pixmora::Kernel::Codecs::Codec)
