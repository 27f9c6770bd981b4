#include "siblings/common/StreamAccess.h"

#include <algorithm>
#include <limits>

namespace Pixmora::Kernel::Codecs::Siblings {

ScopedStream::ScopedStream(KernelCodecsRedirects& redirects, const std::string& name)
    : redirects_(redirects) {
    if (redirects_.Open) {
        stream_ = redirects_.Open(name, OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
    }
}

ScopedStream::~ScopedStream() {
    if (stream_ != nullptr && redirects_.Close) {
        redirects_.Close(stream_);
    }
}

size_t StreamReader::ReadAt(uint64_t position, uint8_t* buffer, size_t count) {
    if (position > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
        redirects_.Seek(stream_, static_cast<int64_t>(position), SEEK_FROM_START) !=
            static_cast<int64_t>(position)) {
        return 0;
    }
    return Read(buffer, count);
}

bool StreamReader::Rewind() {
    return redirects_.Seek(stream_, 0, SEEK_FROM_START) == 0;
}

size_t StreamReader::Read(uint8_t* buffer, size_t count) {
    // The redirect contract moves at most INT32_MAX bytes a call, and a short count may only mean
    // that the stream ended, but a loop costs nothing and tolerates streams that deliver less.
    constexpr size_t kMaxChunk = size_t{1} << 30;
    size_t done = 0;
    while (done < count) {
        const size_t want = std::min(count - done, kMaxChunk);
        const uint32_t got = redirects_.Read(stream_, buffer + done, static_cast<int32_t>(want));
        if (got == 0 || got > want) {
            break;
        }
        done += got;
    }
    return done;
}

int64_t StreamReader::End() {
    return redirects_.Seek(stream_, 0, SEEK_FROM_END);
}

} // namespace Pixmora::Kernel::Codecs::Siblings
