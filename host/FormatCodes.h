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

// FILEINFO::Format codes that the stand-alone codecs set when they describe a file of their own
// kind. They stay clear of the EPS codec's codes, which the EPS codec writes over a sibling's
// answer when the sibling described one of its sections.
inline constexpr int32_t SIBLING_FORMAT_TIFF = 1001;
inline constexpr int32_t SIBLING_FORMAT_WMF = 1002;
inline constexpr int32_t SIBLING_FORMAT_POSTSCRIPT = 1003;

} // namespace Pixmora::Kernel::Codecs
