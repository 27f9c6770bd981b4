#include "siblings/wmf/WmfCodec.h"

#include "host/Bitmap.h"
#include "host/CodecSettings.h"
#include "host/Results.h"
#include "host/StreamGuard.h"
#include "siblings/common/RowDelivery.h"
#include "siblings/common/SiblingFormats.h"
#include "siblings/wmf/WmfRender.h"
#include "support/RecordEntry.h"
#include "support/StreamReader.h"

#include <cmath>
#include <new>
#include <stdexcept>

namespace Pixmora::Kernel::Codecs {

using namespace Siblings;

namespace {

// The resolution metafiles are drawn at: the kernel's, as for PostScript, so that a metafile
// preview and the PostScript it stands for come out the same size.
double DrawingDpi() {
    const double dpi = CodecSettings::RenderDpi();
    return std::isfinite(dpi) && dpi > 0 ? dpi : 72.0;
}

int32_t InfoWmf(INFODISPATCH& dispatch) {
    if (dispatch.pInfo == nullptr || dispatch.pRedirects == nullptr || dispatch.fd == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    StreamReader reader(*dispatch.pRedirects, dispatch.fd);
    WmfDocument document(reader);
    const int32_t r = document.Open(DrawingDpi());
    if (r != RESULT_SUCCESS) {
        return r;
    }
    FILEINFO& info = *dispatch.pInfo;
    info.Format = SIBLING_FORMAT_WMF;
    info.Width = static_cast<int32_t>(document.Width());
    info.Height = static_cast<int32_t>(document.Height());
    info.BitsPerPixel = 24;
    info.SizeMem = BitmapSizeMem(document.Width(), document.Height(), 24);
    info.TotalPages = 1;
    info.Compression = "None";
    return RESULT_SUCCESS;
}

int32_t LoadWmf(LOADDISPATCH& dispatch) {
    if (!dispatch.pszFile || dispatch.pRedirects == nullptr || dispatch.pBitmap == nullptr ||
        !dispatch.pfnCallback) {
        return RESULT_INVALID_PARAMETER;
    }
    StreamGuard stream(*dispatch.pRedirects, *dispatch.pszFile);
    if (!stream) {
        return RESULT_FILE_OPEN;
    }
    StreamReader reader(*dispatch.pRedirects, stream.Get());
    WmfDocument document(reader);
    const int32_t r = document.Open(DrawingDpi());
    if (r != RESULT_SUCCESS) {
        return r == RESULT_NOT_RECOGNISED ? RESULT_FORMAT : r;
    }
    RowDelivery rows(dispatch);
    return document.Render(rows);
}

} // namespace

WmfCodec::WmfCodec() = default;
WmfCodec::~WmfCodec() = default;

int32_t WmfCodec::fltInfo(KernelRecord* pDispatch) {
    return RunOnRecord<INFODISPATCH>(pDispatch, InfoWmf);
}

int32_t WmfCodec::fltLoad(KernelRecord* pDispatch) {
    return RunOnRecord<LOADDISPATCH>(pDispatch, LoadWmf);
}

} // namespace Pixmora::Kernel::Codecs
