#pragma once

#include "host/Records.h"
#include "siblings/common/SiblingCodec.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// The sibling codec "TIF": TIFF files, and the TIFF previews of DOS EPS files seen through a
// section window, on libtiff.
struct TifRoutines {
    // Describes the TIFF of a stream: RESULT_NOT_RECOGNISED for a stream that is no TIFF, an
    // error code for a damaged one.
    static int32_t Describe(StreamReader& stream, FILEINFO& info);
    // Loads the first image of the TIFF into the dispatch's bitmap.
    static int32_t Load(StreamReader& file, LOADDISPATCH& dispatch);
    // Writes a SAVEDISPATCH's bitmap (1, 8, 24 or 32 bits) as a TIFF file.
    static int32_t Save(SAVEDISPATCH& dispatch);
};

using TifCodec = Siblings::SiblingCodec<TifRoutines>;

} // namespace Pixmora::Kernel::Codecs
