#pragma once

#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Writes pDispatch->pBitmap as the raster EPS that pDispatch->Options asks for
// (host/SaveOptions.h): colour or grey samples, hexadecimal or compressed under ASCII85, at the
// resolution given, and, with a preview, as a DOS EPS file whose TIFF section the TIF sibling
// writes. The caller has checked the record's fields and nBits. Every write is checked: a short
// one gives RESULT_FILE_WRITE; the save conversion is cleaned exactly once on every way out,
// and the stream closed once.
int32_t EpsSaveWithOptions(SAVEDISPATCH* pDispatch);

// RESULT_SUCCESS when the options can be written, else RESULT_INVALID_PARAMETER (a resolution
// that is not a finite number from 1 to 100000, a preview size outside 1 to 4096, a Flate level
// above 9).
int32_t EpsCheckSaveOptions(const SaveOptions& options);

} // namespace Pixmora::Kernel::Codecs
