#pragma once

#include "siblings/pdf/raster/ByteSource.h"

#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// The data of one procedure per component (colorimage with multi true): the interpreter calls
// the procedures in turn and each takes the next string of `chunk` bytes from the same stream,
// so the stream is dealt out to the components a string at a time. Each component's bytes wait
// in a queue of their own until its row asks for them; with strings of one length and rows
// of one size per component, no queue holds more than a string and a row.
class ComponentStreams {
public:
    ComponentStreams(ByteSource& shared, size_t components, size_t chunk);

    // Up to out.size() bytes of component `c`; fewer when the stream ended.
    size_t Read(size_t c, std::span<uint8_t> out);

private:
    struct Queue {
        std::vector<uint8_t> bytes;
        size_t pos = 0;
    };
    // Deals one string to every component; false when the stream gave nothing.
    bool DealRound();

    ByteSource& shared_;
    size_t chunk_;
    std::vector<Queue> queues_;
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
