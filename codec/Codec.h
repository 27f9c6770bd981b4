#pragma once

#include "host/Codec.h"
#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// The EPS codec. Objects have no state; the class-wide table of sibling codecs is shared.
class Codec : public DefaultCodec {
public:
    Codec();
    ~Codec() override;

    int32_t fltInfo(KernelRecord* pDispatch) override;
    int32_t fltLoad(KernelRecord* pDispatch) override;
    int32_t fltSave(KernelRecord* pDispatch) override;

    // 1 when slot `filter` holds a sibling codec after the call (loading it if need be), else 0.
    // hInstance is ignored.
    static int32_t DynamicLoadFilter(void* hInstance, int32_t filter);
    // Loads the file that pDispatch names through the sibling of slot `filter`.
    static int32_t LoadEmbedded(LOADDISPATCH* pDispatch, int32_t filter);
    // Loads through the sibling, which sees the open stream `fd` through a window whose file
    // begins at byte lOffset (taken as unsigned) and is lSize bytes long.
    static int32_t LoadEmbedded(LOADDISPATCH* pDispatch, KernelStream* fd, int32_t filter,
                                int32_t lOffset, int32_t lSize);
    // Describes pDispatch->fd through the sibling and a window as above.
    static int32_t InfoEmbedded(INFODISPATCH* pDispatch, int32_t filter, int32_t lOffset,
                                int32_t lSize);
};

} // namespace Pixmora::Kernel::Codecs
