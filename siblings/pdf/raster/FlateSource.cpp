#include "siblings/pdf/raster/FlateSource.h"

#include <algorithm>
#include <limits>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

FlateSource::FlateSource(ByteSource& below) : input_(below) {
    live_ = inflateInit(&zs_) == Z_OK;
    if (!live_) {
        Stop(SourceStatus::Damaged);
    }
}

FlateSource::~FlateSource() {
    if (live_) {
        inflateEnd(&zs_);
    }
}

size_t FlateSource::Read(std::span<uint8_t> out) {
    size_t done = 0;
    while (!Stopped() && done < out.size()) {
        // With its input used up the stream may still hold output (a long match at the end of
        // data cut short): it is drained first.
        const bool more = input_.Refill();
        const size_t inBefore = input_.Available();
        const size_t want = std::min<size_t>(out.size() - done, std::numeric_limits<uInt>::max());
        zs_.next_in = const_cast<Bytef*>(input_.Data());
        zs_.avail_in = static_cast<uInt>(inBefore);
        zs_.next_out = out.data() + done;
        zs_.avail_out = static_cast<uInt>(want);
        const int rc = inflate(&zs_, Z_NO_FLUSH);
        input_.Consume(inBefore - zs_.avail_in);
        done += want - zs_.avail_out;
        if (!more && zs_.avail_out == want) {
            // A stream cut short: the interpreter's filter shows none or only part of what
            // came before the cut, so it is damage to the image that still wants data.
            Stop(SourceStatus::Damaged);
        } else if (rc == Z_STREAM_END) {
            Stop(SourceStatus::End);
        } else if (rc == Z_BUF_ERROR) {
            // No progress was possible: the input is used up (the next Refill tells) or the
            // output is full, and both are handled by the loop.
            if (zs_.avail_in != 0 && zs_.avail_out != 0) {
                Stop(SourceStatus::Damaged);
            }
        } else if (rc != Z_OK) {
            Stop(SourceStatus::Damaged);
        }
    }
    return done;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
