#pragma once

#include "host/Codec.h"
#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// The sibling codec "PDF": the PostScript renderer. It describes PostScript text (a .ps file, a
// vector EPS, or the PostScript section of a DOS EPS file seen through a section window) by its
// bounding box at CodecSettings::RenderDpi, and loads it by running Ghostscript as a child
// process under CodecSettings::RenderTimeLimitSeconds, delivering 24-bit RGB rows. Objects have
// no state.
class PdfCodec : public DefaultCodec {
public:
    PdfCodec();
    ~PdfCodec() override;

    // RESULT_NOT_RECOGNISED for a stream that does not open as PostScript.
    int32_t fltInfo(KernelRecord* pDispatch) override;
    // Renders the first page of the PostScript file that a LOADDISPATCH names. RESULT_TIMEOUT
    // when the renderer ran out of time, RESULT_RENDERER when it failed.
    int32_t fltLoad(KernelRecord* pDispatch) override;
};

} // namespace Pixmora::Kernel::Codecs
