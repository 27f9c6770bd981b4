// The module's two entry points: the kernel creates the codec object by its type name.

#include "host/KernelCodecs.h"
#include "siblings/pdf/PdfCodec.h"

PXM_CODEC_MODULE(Pixmora::Kernel::Codecs::PdfCodec)
