/*
 * Dispatches a load to the routine for the kind of content recorded in the file information, and
 * returns that routine's result unchanged.
 */
#include "codec/EpsLoad.h"

#include "host/FormatCodes.h"
#include "host/Results.h"
#include "load/EpsLoadEpsi.h"
#include "load/EpsLoadPostScript.h"
#include "load/EpsLoadPreview.h"
#include "load/EpsLoadRaster.h"

namespace Pixmora::Kernel::Codecs {

int32_t EpsLoad(LOADDISPATCH* pDispatch) {
    if (pDispatch == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    // A record without file information cannot name a loader.
    FILEINFO* info = pDispatch->pFileInfo;
    if (info == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    // The file itself is not examined here, so Format has to be set beforehand. A code without a
    // loader gives RESULT_FORMAT, distinct from the RESULT_INVALID_PARAMETER of an incomplete
    // record.
    switch (info->Format) {
    case EPS_FORMAT_TIFF_PREVIEW:
        return EpsLoadTiffPreview(pDispatch, info);
    case EPS_FORMAT_RASTER:
        return EpsLoadRaster(pDispatch, info);
    case EPS_FORMAT_WMF_PREVIEW:
        return EpsLoadWmfPreview(pDispatch, info);
    case EPS_FORMAT_EPSI_PREVIEW:
        return EpsLoadEpsiPreview(pDispatch, info);
    case EPS_FORMAT_POSTSCRIPT:
        return EpsLoadPostScript(pDispatch, info);
    default:
        return RESULT_FORMAT;
    }
}

} // namespace Pixmora::Kernel::Codecs
