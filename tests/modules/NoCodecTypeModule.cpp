// A fake sibling module that loads but has no codec type: it creates no object of any name.

#include "host/KernelCodecs.h"

PXM_MODULE_EXPORT const int PxmModuleAbiVersion = Pixmora::Kernel::PXM_MODULE_ABI_VERSION;

PXM_MODULE_EXPORT Pixmora::Kernel::KernelObject* PxmCreateObject(const char*) {
    return nullptr;
}
