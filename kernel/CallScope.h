#pragma once

#include "host/CallOptions.h"
#include "host/Export.h"

namespace Pixmora::Kernel {

// The call options in force on this thread, merged with every enclosing scope's; null outside any
// scope. The kernel's settings getters read it before the process-wide values.
const CallOptions* ActiveCallOptions();

// `options` for one call of the convenience API that starts now: its deadline the start plus its
// time limit (the enclosing call's, else the process-wide one), unless an earlier one is given.
// A caller that makes several calls for one file gives them all the result.
PXM_API CallOptions ForCallStartingNow(CallOptions options);

} // namespace Pixmora::Kernel
