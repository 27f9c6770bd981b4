#include "inspect/EpsGetInfo.h"

#include "delegate/Delegation.h"
#include "host/FormatCodes.h"
#include "host/Redirects.h"
#include "host/Results.h"
#include "inspect/EpsiPreviewInfo.h"
#include "inspect/PostScriptHeader.h"
#include "inspect/StatementScanner.h"
#include "support/DosEpsHeader.h"

#include <cstring>
#include <memory>
#include <new>

namespace Pixmora::Kernel::Codecs {

namespace {

bool StartsWithPs(const char* bytes) {
    return std::memcmp(bytes, "%!PS", 4) == 0;
}

bool AsksPreview(const INFODISPATCH* pDispatch) {
    return pDispatch->pLoadFileOption != nullptr &&
           (pDispatch->pLoadFileOption->Flags & EPS_LOAD_USE_PREVIEW) != 0;
}

// The sections of a DOS EPS file, offered to the sibling codecs: the PostScript section first
// (unless the caller asks for the preview), then the TIFF preview, and the WMF preview only
// when there is no TIFF preview at all.
int32_t DescribeDosEps(INFODISPATCH* pDispatch, const EPSDOSHEADER& header) {
    KernelCodecsRedirects& redirects = *pDispatch->pRedirects;
    const bool usePreview = AsksPreview(pDispatch);
    if (header.uPsOffset != 0 && !usePreview) {
        bool isPostScript = false;
        {
            std::unique_ptr<char[]> probe(new (std::nothrow) char[EPS_STATEMENT_SIZE]());
            if (probe == nullptr) {
                return RESULT_NO_MEMORY;
            }
            redirects.Seek(pDispatch->fd, header.uPsOffset, SEEK_FROM_START);
            if (redirects.Read(pDispatch->fd, reinterpret_cast<uint8_t*>(probe.get()),
                               static_cast<int32_t>(EPS_DOS_HEADER_SIZE)) != EPS_DOS_HEADER_SIZE) {
                return RESULT_NOT_RECOGNISED; // the previews are not tried
            }
            isPostScript = StartsWithPs(probe.get());
        }
        redirects.Seek(pDispatch->fd, 0, SEEK_FROM_START);
        if (isPostScript && header.uPsLength != 0 &&
            Delegation::InfoEmbedded(pDispatch, EPS_FILTER_PDF,
                                     static_cast<int32_t>(header.uPsOffset),
                                     static_cast<int32_t>(header.uPsLength)) == RESULT_SUCCESS) {
            pDispatch->pInfo->Format = EPS_FORMAT_POSTSCRIPT;
            return RESULT_SUCCESS;
        }
    }
    // Only the first preview present is tried: the file is described by it or not at all.
    auto describedBy = [pDispatch](int32_t filter, uint32_t offset, uint32_t length,
                                   int32_t format) {
        if (Delegation::InfoEmbedded(pDispatch, filter, static_cast<int32_t>(offset),
                                     static_cast<int32_t>(length)) != RESULT_SUCCESS) {
            return false;
        }
        pDispatch->pInfo->Format = format;
        return true;
    };
    if (header.uTiffOffset != 0) {
        if (!describedBy(EPS_FILTER_TIF, header.uTiffOffset, header.uTiffLength,
                         EPS_FORMAT_TIFF_PREVIEW)) {
            return RESULT_NOT_RECOGNISED;
        }
        pDispatch->pInfo->TotalPages = 1;
        return RESULT_SUCCESS;
    }
    if (header.uWmfOffset != 0) {
        return describedBy(EPS_FILTER_WMF, header.uWmfOffset, header.uWmfLength,
                           EPS_FORMAT_WMF_PREVIEW)
                   ? RESULT_SUCCESS
                   : RESULT_NOT_RECOGNISED;
    }
    // With neither binary preview, an EPSI preview inside the PostScript section.
    if (usePreview) {
        return EpsDescribeEpsiPreview(pDispatch);
    }
    return RESULT_NOT_RECOGNISED;
}

} // namespace

int32_t EpsGetInfo(INFODISPATCH* pDispatch) {
    if (pDispatch == nullptr || pDispatch->pInfo == nullptr || pDispatch->fd == nullptr ||
        pDispatch->pRedirects == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    KernelCodecsRedirects& redirects = *pDispatch->pRedirects;
    redirects.Seek(pDispatch->fd, 0, SEEK_FROM_START);

    // Zeroed, so that the header bytes are a terminated text to whoever reads the buffer next.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[EPS_STATEMENT_SIZE]());
    if (buffer == nullptr) {
        return RESULT_NO_MEMORY;
    }
    if (redirects.Read(pDispatch->fd, reinterpret_cast<uint8_t*>(buffer.get()),
                       static_cast<int32_t>(EPS_DOS_HEADER_SIZE)) != EPS_DOS_HEADER_SIZE) {
        return RESULT_NOT_RECOGNISED;
    }
    const EPSDOSHEADER header = EpsParseDosHeader(reinterpret_cast<const uint8_t*>(buffer.get()));
    if (header.uMagic == EPS_DOS_MAGIC) {
        return DescribeDosEps(pDispatch, header);
    }
    if (StartsWithPs(buffer.get())) {
        // An EPSI preview only when the caller asks for the preview: by default the file is
        // described by its PostScript, as before.
        if (AsksPreview(pDispatch)) {
            const int32_t epsi = EpsDescribeEpsiPreview(pDispatch);
            if (epsi != RESULT_NOT_RECOGNISED) {
                return epsi;
            }
            redirects.Seek(pDispatch->fd, EPS_DOS_HEADER_SIZE, SEEK_FROM_START);
        }
        return EpsDescribePostScript(pDispatch, buffer.get());
    }
    return RESULT_NOT_RECOGNISED;
}

} // namespace Pixmora::Kernel::Codecs
