#pragma once

#include "support/StreamReader.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs::Siblings {

// The headers of a Windows metafile: the optional 22-byte placeable header (physical size) and
// the 18-byte metafile header.
struct WmfHeader {
    bool placeable = false;
    uint16_t unitsPerInch = 0; // placeable only
    uint32_t sizeBytes = 0;    // the metafile's own length, headers included
    uint32_t maxRecordBytes = 0;
    uint16_t objects = 0;
};

// Reads and checks the headers at the stream's start. RESULT_NOT_RECOGNISED when they are not
// those of a metafile; RESULT_FORMAT when they are, but damaged: a placeable header without a
// unit, a largest record that is shorter than a record or longer than the file, or a file that
// the stream does not hold. libwmf allocates by these values, so they are bounded here by what
// the stream can really deliver. RESULT_SUCCESS with `header` filled.
int32_t ReadWmfHeader(StreamReader& reader, WmfHeader& header);

} // namespace Pixmora::Kernel::Codecs::Siblings
