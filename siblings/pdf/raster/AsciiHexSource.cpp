#include "siblings/pdf/raster/AsciiHexSource.h"

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

size_t AsciiHexSource::Read(std::span<uint8_t> out) {
    size_t done = 0;
    while (!Stopped() && done < out.size()) {
        // Text that ends without the end mark ends the data all the same; a digit left over
        // counts as followed by 0, as before the end mark (the interpreter's filter gives that
        // byte too).
        if (!Pull(input_)) {
            if (rule_ == HexRule::Filter && pending_.odd) {
                out[done++] = static_cast<uint8_t>(pending_.high << 4);
                pending_.odd = false;
            }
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
