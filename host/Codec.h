#pragma once

#include "host/KernelObject.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs::Interfaces {

// What the kernel, and a codec delegating to a sibling, call on a codec object.
class PXM_API IKernelCodec {
public:
    virtual ~IKernelCodec();
    virtual int32_t fltInfo(KernelRecord* pDispatch) = 0;
    virtual int32_t fltLoad(KernelRecord* pDispatch) = 0;
};

} // namespace Pixmora::Kernel::Codecs::Interfaces

namespace Pixmora::Kernel::Codecs {

// The base of every codec class. Its operations answer RESULT_NOT_SUPPORTED.
class PXM_API DefaultCodec : public KernelObject, public Interfaces::IKernelCodec {
public:
    DefaultCodec();
    ~DefaultCodec() override;
    int32_t fltInfo(KernelRecord* pDispatch) override;
    int32_t fltLoad(KernelRecord* pDispatch) override;
    virtual int32_t fltSave(KernelRecord* pDispatch);
};

} // namespace Pixmora::Kernel::Codecs
