// A module built for another kernel version.

#include "host/KernelCodecs.h"
#include "host/KernelObject.h"

PXM_MODULE_EXPORT const int PxmModuleAbiVersion = Pixmora::Kernel::PXM_MODULE_ABI_VERSION + 1;

PXM_MODULE_EXPORT Pixmora::Kernel::KernelObject* PxmCreateObject(const char*) {
    return nullptr;
}
