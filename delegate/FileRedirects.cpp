#include "delegate/FileRedirects.h"

#include <utility>

namespace Pixmora::Kernel::Codecs {

FileRedirects::FileRedirects(KernelCodecsRedirects& redirects)
    : PreviousOpen(redirects.Open), PreviousRead(redirects.Read), PreviousWrite(redirects.Write),
      PreviousSeek(redirects.Seek), PreviousClose(redirects.Close), Redirects(&redirects) {
    // Built first and moved in, so that the set never holds half of the replacement.
    KernelCodecsRedirects files = FileSystemOperations();
    redirects.Open = std::move(files.Open);
    redirects.Read = std::move(files.Read);
    redirects.Write = std::move(files.Write);
    redirects.Seek = std::move(files.Seek);
    redirects.Close = std::move(files.Close);
}

FileRedirects::~FileRedirects() {
    if (!Ended) {
        PutBack();
    }
}

void FileRedirects::Dispose() {
    if (Ended) {
        return;
    }
    Ended = true;
    PutBack();
}

void FileRedirects::PutBack() noexcept {
    // Moved, not copied: nothing here can fail, and the object is not installed again.
    Redirects->Open = std::move(PreviousOpen);
    Redirects->Read = std::move(PreviousRead);
    Redirects->Write = std::move(PreviousWrite);
    Redirects->Seek = std::move(PreviousSeek);
    Redirects->Close = std::move(PreviousClose);
}

} // namespace Pixmora::Kernel::Codecs
