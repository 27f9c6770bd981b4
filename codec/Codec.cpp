#include "codec/Codec.h"

#include "codec/EpsLoad.h"
#include "inspect/EpsGetInfo.h"
#include "save/EpsSave.h"

namespace Pixmora::Kernel::Codecs {

Codec::Codec() = default;
Codec::~Codec() = default;

// Each entry point passes the record on when it is of the type it accepts, and no record
// otherwise; the routine answers a missing record with RESULT_INVALID_PARAMETER.

int32_t Codec::fltInfo(KernelRecord* pDispatch) {
    return EpsGetInfo(dynamic_cast<INFODISPATCH*>(pDispatch));
}

int32_t Codec::fltLoad(KernelRecord* pDispatch) {
    return EpsLoad(dynamic_cast<LOADDISPATCH*>(pDispatch));
}

int32_t Codec::fltSave(KernelRecord* pDispatch) {
    return EpsSave(dynamic_cast<SAVEDISPATCH*>(pDispatch));
}

} // namespace Pixmora::Kernel::Codecs
