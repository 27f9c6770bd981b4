#pragma once

#include "delegate/Delegation.h"
#include "host/Codec.h"
#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// The class-wide table of sibling codecs, indexed by EPS_FILTER_PDF, _TIF and _WMF. A slot's
// pCodec is empty until its sibling is loaded, then holds it for the life of the process.
extern FILTERDISPATCH FilterTable[EPS_FILTER_COUNT];

// The sibling of slot `filter`, loaded on first use; null when the index is outside the table
// or the sibling cannot be had now. A failure is not remembered: the next call tries again.
// Safe on any number of threads: a slot is filled once and its codec object created once.
Interfaces::IKernelCodec* LoadFilterSlot(int32_t filter);

} // namespace Pixmora::Kernel::Codecs
