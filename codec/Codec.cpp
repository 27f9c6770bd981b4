#include "codec/Codec.h"

#include "codec/EpsLoad.h"
#include "delegate/Delegation.h"
#include "inspect/EpsGetInfo.h"
#include "save/EpsSave.h"
#include "support/RecordEntry.h"

namespace Pixmora::Kernel::Codecs {

Codec::Codec() = default;
Codec::~Codec() = default;

// Each entry point runs its routine on a record of the type it accepts and answers any other
// with RESULT_INVALID_PARAMETER, as the routine answers a missing one.

int32_t Codec::fltInfo(KernelRecord* pDispatch) {
    return RunOnRecord<INFODISPATCH>(pDispatch, [](INFODISPATCH& r) { return EpsGetInfo(&r); });
}

int32_t Codec::fltLoad(KernelRecord* pDispatch) {
    return RunOnRecord<LOADDISPATCH>(pDispatch, [](LOADDISPATCH& r) { return EpsLoad(&r); });
}

int32_t Codec::fltSave(KernelRecord* pDispatch) {
    return RunOnRecord<SAVEDISPATCH>(pDispatch, [](SAVEDISPATCH& r) { return EpsSave(&r); });
}

int32_t Codec::DynamicLoadFilter(void* hInstance, int32_t filter) {
    return Delegation::DynamicLoadFilter(hInstance, filter);
}

int32_t Codec::LoadEmbedded(LOADDISPATCH* pDispatch, int32_t filter) {
    return Delegation::LoadEmbedded(pDispatch, filter);
}

int32_t Codec::LoadEmbedded(LOADDISPATCH* pDispatch, KernelStream* fd, int32_t filter,
                            int32_t lOffset, int32_t lSize) {
    return Delegation::LoadEmbedded(pDispatch, fd, filter, lOffset, lSize);
}

int32_t Codec::InfoEmbedded(INFODISPATCH* pDispatch, int32_t filter, int32_t lOffset,
                            int32_t lSize) {
    return Delegation::InfoEmbedded(pDispatch, filter, lOffset, lSize);
}

} // namespace Pixmora::Kernel::Codecs
