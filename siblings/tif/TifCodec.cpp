#include "siblings/tif/TifCodec.h"

#include "host/Bitmap.h"
#include "host/Results.h"
#include "host/StreamGuard.h"
#include "siblings/common/RowDelivery.h"
#include "siblings/common/SiblingFormats.h"
#include "siblings/tif/TiffDecode.h"
#include "siblings/tif/TiffSection.h"
#include "siblings/tif/TiffWrite.h"
#include "support/RecordEntry.h"
#include "support/StreamReader.h"

#include <new>
#include <stdexcept>

namespace Pixmora::Kernel::Codecs {

using namespace Siblings;

namespace {

int32_t InfoTiff(INFODISPATCH& dispatch) {
    if (dispatch.pInfo == nullptr || dispatch.pRedirects == nullptr || dispatch.fd == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    StreamReader reader(*dispatch.pRedirects, dispatch.fd);
    OpenedTiff opened;
    const int32_t r = OpenTiffStream(reader, opened);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    const TiffPicture& picture = opened.picture;
    FILEINFO& info = *dispatch.pInfo;
    info.Format = SIBLING_FORMAT_TIFF;
    info.Width = static_cast<int32_t>(picture.width);
    info.Height = static_cast<int32_t>(picture.height);
    info.BitsPerPixel = picture.bits;
    info.SizeMem =
        BitmapSizeMem(picture.width, picture.height, static_cast<uint32_t>(picture.bits));
    info.TotalPages = picture.pages;
    info.Compression = picture.compression;
    return RESULT_SUCCESS;
}

int32_t LoadTiff(LOADDISPATCH& dispatch) {
    if (!dispatch.pszFile || dispatch.pRedirects == nullptr || dispatch.pBitmap == nullptr ||
        !dispatch.pfnCallback) {
        return RESULT_INVALID_PARAMETER;
    }
    StreamGuard stream(*dispatch.pRedirects, *dispatch.pszFile);
    if (!stream) {
        return RESULT_FILE_OPEN;
    }
    StreamReader reader(*dispatch.pRedirects, stream.Get());
    OpenedTiff opened;
    int32_t r = OpenTiffStream(reader, opened);
    if (r != RESULT_SUCCESS) {
        // A file that is no TIFF at all cannot be loaded as one.
        return r == RESULT_NOT_RECOGNISED ? RESULT_FORMAT : r;
    }
    const TiffPicture& picture = opened.picture;
    RowDelivery rows(dispatch);
    r = rows.Begin(picture.width, picture.height, picture.bits, picture.palette);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    return DecodeTiff(opened.tiff.get(), picture, rows);
}

} // namespace

TifCodec::TifCodec() = default;
TifCodec::~TifCodec() = default;

int32_t TifCodec::fltInfo(KernelRecord* pDispatch) {
    return RunOnRecord<INFODISPATCH>(pDispatch, InfoTiff);
}

int32_t TifCodec::fltLoad(KernelRecord* pDispatch) {
    return RunOnRecord<LOADDISPATCH>(pDispatch, LoadTiff);
}

int32_t TifCodec::fltSave(KernelRecord* pDispatch) {
    return RunOnRecord<SAVEDISPATCH>(pDispatch, WriteTiff);
}

} // namespace Pixmora::Kernel::Codecs
