#pragma once

#include <cstdint>

namespace Pixmora::Kernel {

// Result codes shared by the kernel and every codec. Values that a codec does not produce itself
// (a sibling's, a callback's) pass through unchanged.
inline constexpr int32_t RESULT_SUCCESS = 1;
inline constexpr int32_t RESULT_NOT_RECOGNISED = 0;
inline constexpr int32_t RESULT_NO_MEMORY = -1;
inline constexpr int32_t RESULT_FILE_WRITE = -5;
inline constexpr int32_t RESULT_FILE_READ = -7;
inline constexpr int32_t RESULT_FORMAT = -9;
inline constexpr int32_t RESULT_FILE_OPEN = -10;
inline constexpr int32_t RESULT_INVALID_PARAMETER = -13;
inline constexpr int32_t RESULT_FILE_CREATE = -14;
inline constexpr int32_t RESULT_BITS_PER_PIXEL = -27;
inline constexpr int32_t RESULT_PDF_CODEC_MISSING = -358;
inline constexpr int32_t RESULT_TIF_CODEC_MISSING = -359;
inline constexpr int32_t RESULT_WMF_CODEC_MISSING = -349;

// The kernel's own codes, used by the kernel and the sibling codecs, never by the EPS codec.
inline constexpr int32_t RESULT_NOT_SUPPORTED = -60;     // the codec does not offer the operation
inline constexpr int32_t RESULT_TIMEOUT = -61;           // an external renderer ran out of time
inline constexpr int32_t RESULT_CODEC_MISSING = -62;     // no module for the codec asked for
inline constexpr int32_t RESULT_RENDERER = -63;          // an external renderer failed
inline constexpr int32_t RESULT_RENDERER_DISABLED = -64; // rendering PostScript is turned off

} // namespace Pixmora::Kernel
