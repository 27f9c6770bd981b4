#pragma once

#include "host/Records.h"
#include "siblings/common/SiblingCodec.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// The sibling codec "WMF": Windows metafiles, and the metafile previews of DOS EPS files seen
// through a section window, drawn with libwmf at CodecSettings::RenderDpi into 24-bit RGB.
struct WmfRoutines {
    // Describes the metafile of a stream: RESULT_NOT_RECOGNISED for a stream that is no
    // metafile, an error code for a damaged one.
    static int32_t Describe(StreamReader& stream, FILEINFO& info);
    // Draws the metafile into the dispatch's bitmap.
    static int32_t Load(StreamReader& file, LOADDISPATCH& dispatch);
};

using WmfCodec = Siblings::SiblingCodec<WmfRoutines>;

} // namespace Pixmora::Kernel::Codecs
