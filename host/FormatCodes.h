#pragma once

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// FILEINFO::Format codes that the EPS codec sets when it describes a file and reads when it
// loads one.
inline constexpr int32_t EPS_FORMAT_RASTER = 16;
inline constexpr int32_t EPS_FORMAT_TIFF_PREVIEW = 63;
inline constexpr int32_t EPS_FORMAT_WMF_PREVIEW = 64;
// An EPSI preview (%%BeginPreview comments), read only when the caller asks for the preview.
inline constexpr int32_t EPS_FORMAT_EPSI_PREVIEW = 66;
inline constexpr int32_t EPS_FORMAT_POSTSCRIPT = 300;

} // namespace Pixmora::Kernel::Codecs
