#pragma once

#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Writes pDispatch->pBitmap to pDispatch->pszFile as a raster EPS of 8-bit grey samples; with
// pDispatch->Options other than the defaults, as those ask (save/EpsOptionsSave.h).
int32_t EpsSave(SAVEDISPATCH* pDispatch);

// Writes a zero-terminated text (without its zero) in one Write: 1 when all of it was written,
// 0 when fewer bytes were, -13 when the text or the stream is missing.
int32_t EpsWriteText(SAVEDISPATCH* pDispatch, KernelStream* stream, const uint8_t* text);
int32_t EpsWriteText(SAVEDISPATCH* pDispatch, KernelStream* stream, const char* text);

} // namespace Pixmora::Kernel::Codecs
