#pragma once

#include "host/KernelObject.h"
#include "host/Results.h"

#include <cstdint>
#include <new>
#include <stdexcept>

namespace Pixmora::Kernel::Codecs {

// The entry points of a sibling codec: `work` runs on the record when it is a `Record`, else the
// answer is RESULT_INVALID_PARAMETER. Memory that runs out inside becomes RESULT_NO_MEMORY;
// anything else a redirect or a callback raises is theirs to report and passes on.
template <typename Record, typename Work>
int32_t RunOnRecord(KernelRecord* pDispatch, Work&& work) {
    auto* dispatch = dynamic_cast<Record*>(pDispatch);
    if (dispatch == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    try {
        return work(*dispatch);
    } catch (const std::bad_alloc&) {
        return RESULT_NO_MEMORY;
    } catch (const std::length_error&) {
        return RESULT_NO_MEMORY;
    }
}

} // namespace Pixmora::Kernel::Codecs
