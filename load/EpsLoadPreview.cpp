#include "load/EpsLoadPreview.h"

#include "delegate/Delegation.h"
#include "host/Results.h"
#include "host/StreamGuard.h"
#include "support/DosEpsHeader.h"

namespace Pixmora::Kernel::Codecs {

namespace {

struct PreviewSection {
    uint32_t offset;
    uint32_t length;
};

// Both previews load the same way: the sibling sees the section through a window on the open
// EPS file. Describing the file chose this loader after the same sibling accepted the same
// section, so nothing in the header is checked here.
template <typename Section>
int32_t EpsLoadPreviewSection(LOADDISPATCH* pDispatch, int32_t filter, Section section) {
    if (pDispatch == nullptr || !pDispatch->pszFile || pDispatch->pRedirects == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    KernelCodecsRedirects& redirects = *pDispatch->pRedirects;
    StreamGuard eps(redirects,
                    redirects.Open(*pDispatch->pszFile, OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ));
    EPSDOSHEADER header;
    if (const int32_t r = EpsReadDosHeader(eps, header); r != RESULT_SUCCESS) {
        return r;
    }
    const PreviewSection where = section(header);
    // The header's values go as they are stored; the window takes them as unsigned again.
    const int32_t result =
        Delegation::LoadEmbedded(pDispatch, eps.Get(), filter, static_cast<int32_t>(where.offset),
                                 static_cast<int32_t>(where.length));
    // The window is gone by now: this is the caller's own Close.
    eps.Close();
    return result;
}

} // namespace

int32_t EpsLoadTiffPreview(LOADDISPATCH* pDispatch, FILEINFO*) {
    return EpsLoadPreviewSection(pDispatch, EPS_FILTER_TIF, [](const EPSDOSHEADER& h) {
        return PreviewSection{h.uTiffOffset, h.uTiffLength};
    });
}

int32_t EpsLoadWmfPreview(LOADDISPATCH* pDispatch, FILEINFO*) {
    return EpsLoadPreviewSection(pDispatch, EPS_FILTER_WMF, [](const EPSDOSHEADER& h) {
        return PreviewSection{h.uWmfOffset, h.uWmfLength};
    });
}

} // namespace Pixmora::Kernel::Codecs
