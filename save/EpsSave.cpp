#include "save/EpsSave.h"

#include "host/Results.h"

namespace Pixmora::Kernel::Codecs {

// Placeholder until the writer is built.
int32_t EpsSave(SAVEDISPATCH* pDispatch) {
    return pDispatch == nullptr ? RESULT_INVALID_PARAMETER : RESULT_FORMAT;
}
int32_t EpsWriteText(SAVEDISPATCH*, KernelStream*, const uint8_t*) { return 0; }
int32_t EpsWriteText(SAVEDISPATCH*, KernelStream*, const char*) { return 0; }

} // namespace Pixmora::Kernel::Codecs
