// A fake sibling module whose object of the codec type name is no codec: a bare KernelObject.

#include "host/KernelCodecs.h"

namespace {
class NotACodec final : public Pixmora::Kernel::KernelObject {};
} // namespace

PXM_MODULE_EXPORT const int PxmModuleAbiVersion = Pixmora::Kernel::PXM_MODULE_ABI_VERSION;

PXM_MODULE_EXPORT Pixmora::Kernel::KernelObject* PxmCreateObject(const char* typeName) {
    if (typeName == nullptr ||
        Pixmora::Kernel::Codecs::DomainConnector::GetCodecTypeName() != typeName) {
        return nullptr;
    }
    return new NotACodec();
}
