#include "inspect/EpsiPreviewInfo.h"

#include "container/EpsiPreview.h"
#include "container/EpsiStream.h"
#include "host/Bitmap.h"
#include "host/CodecSettings.h"
#include "host/FormatCodes.h"
#include "host/Results.h"

namespace Pixmora::Kernel::Codecs {

int32_t EpsDescribeEpsiPreview(INFODISPATCH* pDispatch) {
    const std::optional<std::string> preview =
        Container::ReadEpsiText(*pDispatch->pRedirects, pDispatch->fd);
    if (!preview) {
        return RESULT_NOT_RECOGNISED;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    std::string message;
    if (!Container::ReadEpsiHeader(*preview, width, height, depth, message) ||
        uint64_t{width} * height > CodecSettings::MaxPixels()) {
        return RESULT_NOT_RECOGNISED;
    }
    // A preview that would not load (its data short or damaged) does not describe the file: the
    // PostScript does. Decoding costs at most half the text's size, which EPSI_TEXT_MAX bounds.
    if (!Container::ReadEpsiPicture(*preview, message)) {
        return RESULT_NOT_RECOGNISED;
    }
    FILEINFO& info = *pDispatch->pInfo;
    info.Format = EPS_FORMAT_EPSI_PREVIEW;
    info.Width = static_cast<int32_t>(width);
    info.Height = static_cast<int32_t>(height);
    info.BitsPerPixel = 8;
    info.SizeMem = BitmapSizeMem(width, height, 8);
    info.TotalPages = 1;
    info.Compression = "None";
    return RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs
