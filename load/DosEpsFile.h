#pragma once

#include "host/Records.h"
#include "host/Results.h"
#include "host/StreamGuard.h"
#include "support/DosEpsHeader.h"

#include <cstdint>
#include <optional>

namespace Pixmora::Kernel::Codecs {

// Opens the DOS EPS file that a load record names, for reading through its redirect set, and
// reads its header. RESULT_SUCCESS with `eps` guarding the open stream; else
// RESULT_INVALID_PARAMETER (no record, file name or redirect set), RESULT_FILE_OPEN or
// RESULT_FILE_READ (a file shorter than the header), with nothing left open.
inline int32_t EpsOpenDosFile(LOADDISPATCH* pDispatch, std::optional<StreamGuard>& eps,
                              EPSDOSHEADER& header) {
    if (pDispatch == nullptr || !pDispatch->pszFile || pDispatch->pRedirects == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    KernelCodecsRedirects& redirects = *pDispatch->pRedirects;
    eps.emplace(redirects,
                redirects.Open(*pDispatch->pszFile, OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ));
    return EpsReadDosHeader(*eps, header);
}

} // namespace Pixmora::Kernel::Codecs
