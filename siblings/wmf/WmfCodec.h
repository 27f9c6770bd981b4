#pragma once

#include "host/Codec.h"
#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// The sibling codec "WMF": Windows metafiles, and the metafile previews of DOS EPS files seen
// through a section window, drawn with libwmf at CodecSettings::RenderDpi into 24-bit RGB.
// Objects have no state.
class WmfCodec : public DefaultCodec {
public:
    WmfCodec();
    ~WmfCodec() override;

    // Describes the metafile of an INFODISPATCH's stream: RESULT_NOT_RECOGNISED for a stream
    // that is no metafile, an error code for a damaged one.
    int32_t fltInfo(KernelRecord* pDispatch) override;
    // Draws the metafile that a LOADDISPATCH names into its bitmap.
    int32_t fltLoad(KernelRecord* pDispatch) override;
};

} // namespace Pixmora::Kernel::Codecs
