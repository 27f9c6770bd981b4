#include "load/EpsLoadPostScript.h"

#include "delegate/Delegation.h"
#include "delegate/FileRedirects.h"
#include "host/Results.h"
#include "host/StreamGuard.h"
#include "support/ChunkedCopy.h"
#include "support/DosEpsHeader.h"
#include "support/TemporaryFile.h"

#include <memory>
#include <new>

namespace Pixmora::Kernel::Codecs {

namespace {

// Whether the section [offset, offset + length) lies inside the stream. The end is found with
// a seek to it; a stream that cannot tell its end cannot be placed at the section either.
bool SectionInsideStream(KernelCodecsRedirects& redirects, KernelStream* stream, uint32_t offset,
                         uint32_t length) {
    const int64_t end = redirects.Seek(stream, 0, SEEK_FROM_END);
    return end >= 0 && static_cast<uint64_t>(offset) + length <= static_cast<uint64_t>(end);
}

// Creates, fills and closes the temporary file through file redirections installed on the
// caller's set; they are gone again, whichever way this returns. 1, -14 or -5.
int32_t EpsWriteTemporaryFile(KernelCodecsRedirects& redirects, const std::string& path,
                              const uint8_t* section, uint32_t length) {
    FileRedirects files(redirects);
    // Declared after `files`: the temporary stream is closed while the file operations are
    // still installed, also when an error leaves early.
    StreamGuard temporary(redirects,
                          redirects.Open(path, OPEN_MODE_CREATE, ACCESS_READ_WRITE, SHARE_WRITE));
    if (temporary.Get() == nullptr) {
        return RESULT_FILE_CREATE;
    }
    const uint64_t written = WriteInPieces(redirects.Write, temporary.Get(), section, length);
    temporary.Close();
    files.Dispose();
    return written == length ? RESULT_SUCCESS : RESULT_FILE_WRITE;
}

} // namespace

int32_t EpsLoadPostScript(LOADDISPATCH* pDispatch, FILEINFO*) {
    if (pDispatch == nullptr || !pDispatch->pszFile || pDispatch->pRedirects == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    KernelCodecsRedirects& redirects = *pDispatch->pRedirects;
    // Closed exactly once, through the caller's own Close: every replacement installed below is
    // gone before it.
    StreamGuard eps(redirects,
                    redirects.Open(*pDispatch->pszFile, OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ));
    EPSDOSHEADER fields;
    if (const int32_t r = EpsReadDosHeader(eps, fields); r != RESULT_SUCCESS) {
        return r;
    }
    if (fields.uMagic != EPS_DOS_MAGIC || fields.uPsOffset == 0 || fields.uPsLength == 0) {
        eps.Close();
        return RESULT_FORMAT;
    }
    // A header may claim a section of gigabytes in a file of a few bytes: that is answered
    // before any memory or temporary file is spent on it.
    if (!SectionInsideStream(redirects, eps.Get(), fields.uPsOffset, fields.uPsLength)) {
        eps.Close();
        return RESULT_FILE_READ;
    }

    LOADDISPATCH copy(redirects);
    copy.CopyFrom(*pDispatch);

    TemporaryFile temporary("eps");
    if (!temporary.Created()) {
        eps.Close();
        return RESULT_FILE_CREATE;
    }

    std::unique_ptr<uint8_t[]> section(new (std::nothrow) uint8_t[fields.uPsLength]);
    if (section == nullptr) {
        eps.Close();
        return RESULT_NO_MEMORY;
    }
    // Where the seek lands is not checked: a read that comes short tells.
    redirects.Seek(eps.Get(), fields.uPsOffset, SEEK_FROM_START);
    if (ReadInPieces(redirects.Read, eps.Get(), section.get(), fields.uPsLength) !=
        fields.uPsLength) {
        eps.Close();
        return RESULT_FILE_READ;
    }

    const int32_t written =
        EpsWriteTemporaryFile(redirects, temporary.Path(), section.get(), fields.uPsLength);
    // The section is in the file now; the sibling does not need a second copy in memory.
    section.reset();
    eps.Close();
    if (written != RESULT_SUCCESS) {
        return written;
    }

    copy.pszFile = temporary.Path();
    // The sibling reads the file by its name through the caller's own operations; the
    // temporary file goes when `temporary` does, also when the sibling raises an error.
    return Delegation::LoadEmbedded(&copy, EPS_FILTER_PDF);
}

} // namespace Pixmora::Kernel::Codecs
