#pragma once

#include "host/KernelObject.h"
#include "host/Redirects.h"

#include <cstdint>
#include <string>

namespace Pixmora::Kernel::Codecs {

// Makes one section of an open stream look like a whole file that begins at position 0, to
// everyone who uses the redirect set it is installed on. It replaces Open, Close and Seek; Read
// and Write stay the set's own, so reads go straight to the stream and are not bounded by the
// section (nor are seeks): Size is kept for whoever made the window, no operation reads it.
//
// The installed operations refer to this object, so it must outlive its installation: undo it
// with RestoreRedirects on every way out (WindowInstallation does that in a scope).
class SectionWindow {
public:
    // Installs the window on `redirects` at once.
    explicit SectionWindow(KernelCodecsRedirects& redirects);
    SectionWindow(const SectionWindow&) = delete;
    SectionWindow& operator=(const SectionWindow&) = delete;

    Interfaces::KernelInterfaceOpen PreviousOpen;
    Interfaces::KernelInterfaceClose PreviousClose;
    // Also the operation through which the window moves the stream, so windows nest: the base
    // offsets add up.
    Interfaces::KernelInterfaceSeek PreviousSeek;
    KernelStream* Stream = nullptr; // not owned; never closed by the window
    int64_t BaseOffset = 0;
    int64_t Size = -1;

    // Any name and any codes: Stream, placed at the section's first byte.
    KernelStream* Open(const std::string& name, int32_t mode, int32_t access, int32_t share);
    // Leaves the stream open: it belongs to whoever opened it before the window came.
    void Close(KernelStream* stream);
    // Origin 0 counts from the section's first byte; origins 1 and 2 pass on unchanged (2 is the
    // end of the whole stream). The position returned counts from the section's first byte.
    int64_t Seek(KernelStream* stream, int64_t offset, int32_t origin);

private:
    friend int32_t RestoreRedirects(SectionWindow& window, KernelCodecsRedirects& redirects);
    bool restored_ = false;
};

// Puts the window's saved Open, Close and Seek back into `redirects`, in this order, whatever the
// set holds now; returns 1. The saved operations are moved back, so this cannot fail; a window
// already restored leaves the set alone.
int32_t RestoreRedirects(SectionWindow& window, KernelCodecsRedirects& redirects);

// A window installed for the life of a scope, restored on every way out of it.
class WindowInstallation {
public:
    WindowInstallation(KernelCodecsRedirects& redirects, KernelStream* stream, int64_t baseOffset,
                       int64_t size)
        : redirects_(redirects), window_(redirects) {
        window_.Stream = stream;
        window_.BaseOffset = baseOffset;
        window_.Size = size;
    }
    ~WindowInstallation() { RestoreRedirects(window_, redirects_); }
    WindowInstallation(const WindowInstallation&) = delete;
    WindowInstallation& operator=(const WindowInstallation&) = delete;

    SectionWindow& Window() { return window_; }

private:
    KernelCodecsRedirects& redirects_;
    SectionWindow window_;
};

} // namespace Pixmora::Kernel::Codecs
