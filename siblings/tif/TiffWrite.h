#pragma once

#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs::Siblings {

// Writes the SAVEDISPATCH's bitmap as an LZW-compressed TIFF through its redirect set: 1 and 4
// bits as bilevel or palette images, 8 bits as grey or palette, 24 bits as RGB, 32 bits as RGB
// with unassociated alpha. `nBits` must be 0 or the bitmap's own depth: the bitmap is written as
// it is, never converted. The progress callback, when set, is asked after every row.
// RESULT_INVALID_PARAMETER without a file name or an allocated bitmap, RESULT_BITS_PER_PIXEL
// for another depth, RESULT_FILE_CREATE when the file cannot be created, RESULT_FILE_WRITE when
// a write fails.
int32_t WriteTiff(SAVEDISPATCH& dispatch);

} // namespace Pixmora::Kernel::Codecs::Siblings
