// A well-formed module whose codec type is not a codec: the kernel must refuse to use it.

#include "host/KernelCodecs.h"
#include "host/KernelObject.h"

namespace {
class NotACodec final : public Pixmora::Kernel::KernelObject {};
} // namespace

PXM_MODULE_EXPORT const int PxmModuleAbiVersion = Pixmora::Kernel::PXM_MODULE_ABI_VERSION;

PXM_MODULE_EXPORT Pixmora::Kernel::KernelObject* PxmCreateObject(const char*) {
    return new NotACodec;
}
