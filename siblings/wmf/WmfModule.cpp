// The module's two entry points: the kernel creates the codec object by its type name.

#include "host/KernelCodecs.h"
#include "siblings/wmf/WmfCodec.h"

PXM_CODEC_MODULE(Pixmora::Kernel::Codecs::WmfCodec)
