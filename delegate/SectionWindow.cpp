#include "delegate/SectionWindow.h"

#include <utility>

namespace Pixmora::Kernel::Codecs {

namespace {

// Positions are 64-bit; the sum or difference wraps instead of overflowing, so a hostile offset
// gives a strange position rather than undefined behaviour.
int64_t WrappingAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

int64_t WrappingSubtract(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

} // namespace

SectionWindow::SectionWindow(KernelCodecsRedirects& redirects)
    : PreviousOpen(redirects.Open), PreviousClose(redirects.Close), PreviousSeek(redirects.Seek) {
    // Built first, then moved in: moving a std::function cannot fail, so the set never holds
    // half a window.
    Interfaces::KernelInterfaceOpen open = [this](const std::string& name, int32_t mode,
                                                  int32_t access, int32_t share) {
        return Open(name, mode, access, share);
    };
    Interfaces::KernelInterfaceClose close = [this](KernelStream* stream) { Close(stream); };
    Interfaces::KernelInterfaceSeek seek = [this](KernelStream* stream, int64_t offset,
                                                  int32_t origin) {
        return Seek(stream, offset, origin);
    };
    redirects.Open = std::move(open);
    redirects.Close = std::move(close);
    redirects.Seek = std::move(seek);
}

KernelStream* SectionWindow::Open(const std::string&, int32_t, int32_t, int32_t) {
    // Whether the seek worked is not the window's to judge; the caller's reads will tell.
    PreviousSeek(Stream, BaseOffset, SEEK_FROM_START);
    return Stream;
}

void SectionWindow::Close(KernelStream*) {}

int64_t SectionWindow::Seek(KernelStream* stream, int64_t offset, int32_t origin) {
    const int64_t target = origin == SEEK_FROM_START ? WrappingAdd(BaseOffset, offset) : offset;
    return WrappingSubtract(PreviousSeek(stream, target, origin), BaseOffset);
}

int32_t RestoreRedirects(SectionWindow& window, KernelCodecsRedirects& redirects) {
    if (!window.restored_) {
        window.restored_ = true;
        redirects.Open = std::move(window.PreviousOpen);
        redirects.Close = std::move(window.PreviousClose);
        redirects.Seek = std::move(window.PreviousSeek);
    }
    return 1;
}

} // namespace Pixmora::Kernel::Codecs
