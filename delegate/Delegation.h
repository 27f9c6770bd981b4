#pragma once

#include "host/KernelObject.h"
#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Slots of the sibling-codec table.
inline constexpr int32_t EPS_FILTER_PDF = 0;
inline constexpr int32_t EPS_FILTER_TIF = 1;
inline constexpr int32_t EPS_FILTER_WMF = 2;
inline constexpr int32_t EPS_FILTER_COUNT = 3;

// How the codec hands a file, or a section of one, to a sibling codec. The codec class offers
// these as its class-wide operations; the describing and loading code calls them here, below
// the class.
namespace Delegation {

// 1 when slot `filter` holds a sibling codec after the call (loading it if need be), else 0.
// hInstance is ignored.
int32_t DynamicLoadFilter(void* hInstance, int32_t filter);
// Loads the file that pDispatch names through the sibling of slot `filter`.
int32_t LoadEmbedded(LOADDISPATCH* pDispatch, int32_t filter);
// Loads through the sibling, which sees the open stream `fd` through a window whose file begins
// at byte lOffset (taken as unsigned) and is lSize bytes long.
int32_t LoadEmbedded(LOADDISPATCH* pDispatch, KernelStream* fd, int32_t filter, int32_t lOffset,
                     int32_t lSize);
// Describes pDispatch->fd through the sibling and a window as above.
int32_t InfoEmbedded(INFODISPATCH* pDispatch, int32_t filter, int32_t lOffset, int32_t lSize);
// Saves through the sibling of slot `filter` into the open stream `fd`, seen through a window
// whose file begins at byte lOffset (taken as unsigned) and runs to the stream's end: the
// sibling's Open of pDispatch->pszFile gives `fd` there, and its Close leaves it open.
// RESULT_NOT_SUPPORTED when the sibling does not save.
int32_t SaveEmbedded(SAVEDISPATCH* pDispatch, KernelStream* fd, int32_t filter, int32_t lOffset);

} // namespace Delegation

} // namespace Pixmora::Kernel::Codecs
