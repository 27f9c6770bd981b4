#pragma once

#include "siblings/tif/TiffHandle.h"
#include "siblings/tif/TiffPicture.h"
#include "support/StreamReader.h"

#include <cstdint>
#include <memory>

namespace Pixmora::Kernel::Codecs::Siblings {

// A TIFF file read from a stream into memory and opened with libtiff, its first image
// described.
struct OpenedTiff {
    std::unique_ptr<MemoryTiff> bytes;
    TiffPtr tiff;
    TiffPicture picture;
};

// Reads as much of the stream as the TIFF's own offsets reach (see MeasureTiff), opens it and
// describes its first image. RESULT_NOT_RECOGNISED when the stream does not hold a TIFF,
// RESULT_FILE_READ when its end cannot be found, RESULT_NO_MEMORY, RESULT_FORMAT when its image
// data runs past the stream's end or libtiff refuses it; RESULT_SUCCESS with `opened` filled.
int32_t OpenTiffStream(StreamReader& reader, OpenedTiff& opened);

} // namespace Pixmora::Kernel::Codecs::Siblings
