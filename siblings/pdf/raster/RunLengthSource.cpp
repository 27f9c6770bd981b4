/*
 * Expands run-length data straight into the caller's buffer. A run that does not fit stays in the
 * counters and resumes on the next call, so output sizes and input pieces may split runs anywhere.
 */
#include "siblings/pdf/raster/RunLengthSource.h"

#include <algorithm>
#include <cstring>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

size_t RunLengthSource::Read(std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        // Comes before the stop and input checks because a repeat needs no more input once its
        // byte is known.
        if (repeatLeft_ > 0) {
            const size_t n = std::min(repeatLeft_, out.size() - done);
            std::memset(out.data() + done, repeated_, n);
            repeatLeft_ -= n;
            done += n;
            continue;
        }
        if (Stopped()) {
            break;
        }
        if (!Pull(input_)) {
            break;
        }
        if (copyLeft_ > 0) {
            const size_t n = std::min({copyLeft_, out.size() - done, input_.Available()});
            std::memcpy(out.data() + done, input_.Data(), n);
            input_.Consume(n);
            copyLeft_ -= n;
            done += n;
            continue;
        }
        const uint8_t byte = *input_.Data();
        input_.Consume(1);
        // Tested before the byte is read as a length, since a repeated byte may have any value,
        // 128 included.
        if (pendingRepeat_ > 0) {
            repeated_ = byte;
            repeatLeft_ = pendingRepeat_;
            pendingRepeat_ = 0;
        } else if (byte < 128) {
            copyLeft_ = size_t{byte} + 1;
        } else if (byte > 128 || !endMark_) {
            // 255 gives 2 copies and 129 gives 128.
            pendingRepeat_ = 257 - size_t{byte};
        } else {
            Stop(SourceStatus::End);
        }
    }
    return done;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
