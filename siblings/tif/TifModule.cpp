// The module's two entry points: the kernel creates the codec object by its type name.

#include "host/KernelCodecs.h"
#include "siblings/tif/TifCodec.h"

#include <new>

using Pixmora::Kernel::KernelObject;

PXM_MODULE_EXPORT const int PxmModuleAbiVersion = Pixmora::Kernel::PXM_MODULE_ABI_VERSION;

PXM_MODULE_EXPORT KernelObject* PxmCreateObject(const char* typeName) {
    if (typeName == nullptr ||
        Pixmora::Kernel::Codecs::DomainConnector::GetCodecTypeName() != typeName) {
        return nullptr;
    }
    return new (std::nothrow) Pixmora::Kernel::Codecs::TifCodec();
}
