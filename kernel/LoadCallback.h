#pragma once

#include "host/Delegates.h"
#include "host/Export.h"

namespace Pixmora::Kernel {

// The kernel's load callback: stores each delivered row into the bitmap at the storage row that
// its ViewPerspective gives for that row counted from the top. Refuses (RESULT_INVALID_PARAMETER)
// a row outside the bitmap or a bitmap that is not allocated. Fits FILEREADCALLBACK.
PXM_API int32_t StoreRowsCallback(FILEINFO* info, BitmapHandle* bitmap, uint8_t* buffer,
                                  uint32_t flags, int32_t row, int32_t lines, void* userData);

} // namespace Pixmora::Kernel
