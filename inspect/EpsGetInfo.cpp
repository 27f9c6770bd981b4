#include "inspect/EpsGetInfo.h"

#include "host/Results.h"

namespace Pixmora::Kernel::Codecs {

// Placeholder: no file is described yet.
int32_t EpsGetInfo(INFODISPATCH* pDispatch) {
    if (pDispatch == nullptr || pDispatch->pInfo == nullptr || pDispatch->fd == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    return RESULT_NOT_RECOGNISED;
}

} // namespace Pixmora::Kernel::Codecs
