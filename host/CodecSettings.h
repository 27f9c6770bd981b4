#pragma once

#include "host/Export.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace Pixmora::Kernel {

// What a codec reads of the kernel's settings. The kernel implements it (its KernelSettings
// holds the values and lets applications change them); codecs see only this. Each getter answers
// the current call's value (host/CallOptions.h, installed on the calling thread) first, then the
// process-wide default. Thread-safe.
class PXM_API CodecSettings {
public:
    // The largest bitmap, in pixels, that a codec may allocate or ask the kernel for.
    static uint64_t MaxPixels();
    // The resolution at which vector pages are rendered, in dots per inch.
    static double RenderDpi();
    // Whether the application set RenderDpi (else a picture may choose its own resolution).
    static bool RenderDpiSet();
    // How long an external renderer may run before it is killed, in seconds: within a call that
    // has a deadline, what is left of it (at least a millisecond; see DeadlinePassed).
    static double RenderTimeLimitSeconds();
    // When the current call must be over: its describe and load, first passes included. None
    // outside a call of the kernel's convenience API (or a CallScope) that sets one.
    static std::optional<std::chrono::steady_clock::time_point> Deadline();
    // Whether the current call's deadline has come: work that can be skipped is.
    static bool DeadlinePassed();
    // The address space an external renderer may use besides the page it draws, in bytes.
    static uint64_t RenderMemoryLimit();
    // How many external renderers may run at once in the process (at least 1).
    static uint32_t MaxRenderers();
    // Whether PostScript may be rendered at all (the caller's switch; the environment's
    // PIXMORA_NO_RENDER is the codec's to read).
    static bool RenderPostScript();
    // Whether the description being made is the first step of a load of the same file.
    static bool LoadFollows();
    // How vector pages are rendered: the factor on RenderDpi, the box of pixels the page is fitted
    // into (0 x 0: none), a transparent background, the anti-aliasing level (1, 2 or 4) and
    // whether the page is the %%BoundingBox even where a %%HiResBoundingBox is given.
    static double RenderScale();
    static uint32_t RenderFitWidth();
    static uint32_t RenderFitHeight();
    static bool RenderAlpha();
    static uint32_t RenderAntialias();
    static bool RenderIntegerBox();
    // The ICC profiles for CMYK and RGB samples (empty: the defaults).
    static std::string CmykProfile();
    static std::string RgbProfile();
    // The largest resolution, in dots per inch, and the most pixels a page may choose for itself
    // where the application set no resolution (a page of one image drawn at the image's own).
    static double PictureMaxDpi();
    static uint64_t PictureMaxPixels();
};

} // namespace Pixmora::Kernel
