#pragma once

#include "host/Export.h"

#include <cstdint>

namespace Pixmora::Kernel {

// Process-wide settings of the kernel and its codecs. Thread-safe.
class PXM_API KernelSettings {
public:
    // The largest bitmap Pxm_InitBitmap allocates, in pixels (default 2^28), a guard against
    // files that claim huge images.
    static uint64_t MaxPixels();
    static void SetMaxPixels(uint64_t pixels);

    // The resolution at which vector PostScript is rendered (default 72 dpi).
    static double RenderDpi();
    static void SetRenderDpi(double dpi);

    // How long an external renderer may run before it is killed (default 30 s).
    static double RenderTimeLimitSeconds();
    static void SetRenderTimeLimitSeconds(double seconds);

    // The nominal buffer size handed to loaders in LOADDISPATCH::uNominalBufSize (default 256 KiB).
    static uint32_t NominalBufferSize();
    static void SetNominalBufferSize(uint32_t bytes);
};

} // namespace Pixmora::Kernel
