#pragma once

#include "host/Codec.h"
#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// The sibling codec "TIF": TIFF files, and the TIFF previews of DOS EPS files seen through a
// section window, on libtiff. Objects have no state.
class TifCodec : public DefaultCodec {
public:
    TifCodec();
    ~TifCodec() override;

    // Describes the TIFF of an INFODISPATCH's stream: RESULT_NOT_RECOGNISED for a stream that is
    // no TIFF, an error code for a damaged one.
    int32_t fltInfo(KernelRecord* pDispatch) override;
    // Loads the first image of the TIFF that a LOADDISPATCH names into its bitmap.
    int32_t fltLoad(KernelRecord* pDispatch) override;
    // Writes a SAVEDISPATCH's bitmap (1, 8, 24 or 32 bits) as a TIFF file.
    int32_t fltSave(KernelRecord* pDispatch) override;
};

} // namespace Pixmora::Kernel::Codecs
