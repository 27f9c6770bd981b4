#pragma once

#include "host/Records.h"
#include "siblings/common/SiblingCodec.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// The sibling codec "PDF": the PostScript renderer. It describes PostScript text (a .ps file, a
// vector EPS, or the PostScript section of a DOS EPS file seen through a section window) by its
// bounding box at CodecSettings::RenderDpi, and loads it by running Ghostscript as a child
// process under CodecSettings::RenderTimeLimitSeconds, delivering 24-bit RGB rows.
struct PdfRoutines {
    // RESULT_NOT_RECOGNISED for a stream that does not open as PostScript.
    static int32_t Describe(StreamReader& stream, FILEINFO& info);
    // Renders the first page of the PostScript file. RESULT_TIMEOUT when the renderer ran out
    // of time, RESULT_RENDERER when it failed.
    static int32_t Load(StreamReader& file, LOADDISPATCH& dispatch);
};

using PdfCodec = Siblings::SiblingCodec<PdfRoutines>;

} // namespace Pixmora::Kernel::Codecs
