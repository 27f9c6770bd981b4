#include "siblings/pdf/raster/AsciiHexSource.h"

#include <algorithm>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

size_t AsciiHexSource::Read(std::span<uint8_t> out) {
    size_t done = 0;
    if (repeating_) {
        std::fill(out.begin(), out.end(), static_cast<uint8_t>(pending_.high << 4));
        return out.size();
    }
    while (!Stopped() && done < out.size()) {
        // Text that ends without the end mark ends the data all the same. A digit left over
        // there counts as followed by 0, and the interpreter's filter, which never gets past
        // that digit, gives the byte again at every read after it: the data goes on as that
        // byte for as long as the image reads.
        if (!input_.Refill()) {
            if (rule_ == HexRule::Filter && pending_.odd &&
                input_.BelowStatus() != SourceStatus::Damaged) {
                repeating_ = true;
                std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(),
                          static_cast<uint8_t>(pending_.high << 4));
                return out.size();
            }
            StopAsBelow(input_.Below());
            break;
        }
        const HexStep step = DecodeHexText(input_.Data(), input_.Available(), out.data() + done,
                                           out.size() - done, rule_, pending_);
        input_.Consume(step.consumed);
        done += step.produced;
        if (step.damaged) {
            Stop(SourceStatus::Damaged);
        } else if (step.ended) {
            Stop(SourceStatus::End);
        }
    }
    return done;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
