#pragma once

#include "siblings/pdf/raster/ImagePlan.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {
class StreamReader;
}

namespace Pixmora::Kernel::Codecs::Siblings::Program {

// The bytes one source must deliver: every row of its samples (all components for one source,
// one component each for one source per component).
uint64_t SourceBytes(const Raster::ImagePlan& plan);

// The position of the first byte after the image's data, which starts at `start`: where the
// interpreter goes on reading the program once the image operator has its samples. Found without
// decoding the picture where the encoding marks its end (the `>` and `~>` of the text filters,
// RunLength's end byte, the compressed stream's own end, JPEG's end marker) or from the sizes (the
// procedures' reads, unfiltered data). Data cut short by the end of the stream ends there (the
// interpreter paints the rows that arrived), but for a writer's packet procedure, which repeats
// its last packet there. Throws Declined when the end cannot be found. With `keep`, the picture's
// bytes decoded on the way are kept for the load that follows (KeptDecoding), and the data read
// through a text filter is decoded once for it here.
uint64_t FindDataEnd(const Raster::ImagePlan& plan, uint64_t start, StreamReader& reader,
                     bool keep = false);

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
