#pragma once

#include "support/StreamReader.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs::Siblings {

struct TiffExtent {
    bool isTiff = false;    // the stream opens with a TIFF or BigTIFF header
    uint64_t length = 0;    // bytes from the start that the file's own offsets reach, at most `end`
    bool truncated = false; // strip, tile or JPEG data said to run past `end`
};

// Walks the header, the chain of directories, their out-of-line values and the strip, tile and
// JPEG data they point at, and answers how far into the stream the TIFF reaches. Through a
// section window the stream's end is that of the whole outer file, so the section's length is
// known only from the TIFF's own offsets. Data whose length the file does not give (strips
// without byte counts) makes the answer `end`. Reads are bounded by `end` and by caps on the
// number of directories and entries; a damaged chain simply stops the walk.
TiffExtent MeasureTiff(StreamReader& reader, uint64_t end);

} // namespace Pixmora::Kernel::Codecs::Siblings
