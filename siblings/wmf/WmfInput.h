#pragma once

#include "support/StreamReader.h"

#include <cstdint>
#include <exception>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings {

// The byte source that libwmf reads a metafile through (wmf_bbuf_input): a read buffer in front
// of a stream of a redirect set, which libwmf reads one byte a call. libwmf is C: an exception
// raised by a redirect is kept here, the read answers end-of-file, and Rethrow raises it again
// once libwmf has returned.
class WmfInput {
public:
    WmfInput(StreamReader& reader, uint64_t length);

    static int Read(void* context);
    static int Seek(void* context, long position);
    static long Tell(void* context);

    void Rethrow();

private:
    bool Fill();

    StreamReader& reader_;
    uint64_t length_; // the metafile's own length; nothing past it is read
    std::vector<uint8_t> buffer_;
    uint64_t bufferStart_ = 0; // stream position of buffer_[0]
    size_t bufferFill_ = 0;
    uint64_t position_ = 0;
    std::exception_ptr pending_;
};

} // namespace Pixmora::Kernel::Codecs::Siblings
