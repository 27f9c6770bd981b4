#pragma once

#include "host/KernelObject.h"
#include "host/Redirects.h"

#include <string>

namespace Pixmora::Kernel::Codecs {

// Closes a stream exactly once, through the Close that the redirect set holds at that moment
// (so a window or file redirections removed by then are not involved). Call Close() on the
// ordinary ways out, where an error from the set's Close passes on; the destructor closes a
// stream still open when an error leaves the scope.
class StreamGuard {
public:
    StreamGuard(KernelCodecsRedirects& redirects, KernelStream* stream)
        : redirects_(redirects), stream_(stream) {}
    // Opens `name` for reading through the set; Get() is null when it cannot be opened.
    StreamGuard(KernelCodecsRedirects& redirects, const std::string& name)
        : redirects_(redirects),
          stream_(redirects.Open ? redirects.Open(name, OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ)
                                 : nullptr) {}
    ~StreamGuard() {
        if (stream_ == nullptr) {
            return;
        }
        try {
            Close();
        } catch (...) {
            // Only reached while another error is already on its way to the caller; a second
            // one cannot go with it, and throwing from here would end the process.
        }
    }
    StreamGuard(const StreamGuard&) = delete;
    StreamGuard& operator=(const StreamGuard&) = delete;

    KernelStream* Get() const { return stream_; }
    KernelCodecsRedirects& Redirects() const { return redirects_; }
    explicit operator bool() const { return stream_ != nullptr; }

    void Close() {
        // Forgotten before the call, so that an error from Close cannot lead to a second one.
        KernelStream* stream = stream_;
        stream_ = nullptr;
        if (stream != nullptr) {
            redirects_.Close(stream);
        }
    }

private:
    KernelCodecsRedirects& redirects_;
    KernelStream* stream_;
};

} // namespace Pixmora::Kernel::Codecs
