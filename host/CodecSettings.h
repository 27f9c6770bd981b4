#pragma once

#include "host/Export.h"

#include <cstdint>

namespace Pixmora::Kernel {

// What a codec reads of the kernel's settings. The kernel implements it (its KernelSettings
// holds the values and lets applications change them); codecs see only this. Thread-safe.
class PXM_API CodecSettings {
public:
    // The largest bitmap, in pixels, that a codec may allocate or ask the kernel for.
    static uint64_t MaxPixels();
    // The resolution at which vector pages are rendered, in dots per inch.
    static double RenderDpi();
    // Whether the application set RenderDpi (else a picture may choose its own resolution).
    static bool RenderDpiSet();
    // How long an external renderer may run before it is killed, in seconds.
    static double RenderTimeLimitSeconds();
    // The address space an external renderer may use besides the page it draws, in bytes.
    static uint64_t RenderMemoryLimit();
    // How many external renderers may run at once in the process (at least 1).
    static uint32_t MaxRenderers();
    // Whether PostScript may be rendered at all (the caller's switch; the environment's
    // PIXMORA_NO_RENDER is the codec's to read).
    static bool RenderPostScript();
    // How vector pages are rendered: the factor on RenderDpi, the box of pixels the page is fitted
    // into (0 x 0: none), a transparent background, the anti-aliasing level (1, 2 or 4) and
    // whether the page is the %%BoundingBox even where a %%HiResBoundingBox is given.
    static double RenderScale();
    static uint32_t RenderFitWidth();
    static uint32_t RenderFitHeight();
    static bool RenderAlpha();
    static uint32_t RenderAntialias();
    static bool RenderIntegerBox();
    // The largest resolution, in dots per inch, and the most pixels a page may choose for itself
    // where the application set no resolution (a page of one image drawn at the image's own).
    static double PictureMaxDpi();
    static uint64_t PictureMaxPixels();
};

} // namespace Pixmora::Kernel
