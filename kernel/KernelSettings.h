#pragma once

#include "host/Export.h"

#include <cstdint>
#include <string>

namespace Pixmora::Kernel {

// Process-wide settings of the kernel and its codecs: the defaults of every call. Each getter and
// setter is thread-safe; a change applies to the calls that start after it, on every thread, so
// an application sets them once at start-up rather than around a call of its own.
class PXM_API KernelSettings {
public:
    // The largest bitmap Pxm_InitBitmap allocates, in pixels (default 2^28), a guard against
    // files that claim huge images.
    static uint64_t MaxPixels();
    static void SetMaxPixels(uint64_t pixels);

    // The resolution at which vector PostScript is rendered (default 72 dpi).
    static double RenderDpi();
    static void SetRenderDpi(double dpi);
    // Whether SetRenderDpi was called: a page whose only painting is one image is otherwise
    // rendered at that image's own resolution.
    static bool RenderDpiSet();
    // Back to the default, 72 dpi and not set.
    static void ClearRenderDpi();

    // How long an external renderer may run before it is killed (default 30 s).
    static double RenderTimeLimitSeconds();
    static void SetRenderTimeLimitSeconds(double seconds);

    // How much address space the renderer may use besides the page's bitmap (default 1 GiB).
    static uint64_t RenderMemoryLimit();
    static void SetRenderMemoryLimit(uint64_t bytes);

    // How many renderers may run at once (default the number of cores); further loads wait their
    // turn within their time limit. 0 counts as 1.
    static uint32_t MaxRenderers();
    static void SetMaxRenderers(uint32_t count);

    // Whether PostScript is rendered at all (default on). When off, a page that needs the
    // renderer answers RESULT_RENDERER_DISABLED; the codecs also honour PIXMORA_NO_RENDER=1.
    static bool RenderPostScript();
    static void SetRenderPostScript(bool on);

    // F times RenderDpi is the resolution vector pages are rendered at (default 1).
    static double RenderScale();
    static void SetRenderScale(double factor);

    // Fit vector pages into width x height pixels, keeping their aspect; RenderDpi and
    // RenderScale then do not count. 0 x 0 (the default) fits nothing.
    static uint32_t RenderFitWidth();
    static uint32_t RenderFitHeight();
    static void SetRenderFit(uint32_t width, uint32_t height);

    // Render on a transparent background into a 32-bit RGBA bitmap (default off: 24-bit RGB on
    // white).
    static bool RenderAlpha();
    static void SetRenderAlpha(bool on);

    // Anti-aliasing of text and graphics: 1 (none), 2 or 4 (the default) samples a pixel across.
    // Other values count as the nearest of these.
    static uint32_t RenderAntialias();
    static void SetRenderAntialias(uint32_t level);

    // Crop pages to %%BoundingBox even where %%HiResBoundingBox is given (default off: the high
    // resolution box when present).
    static bool RenderIntegerBox();
    static void SetRenderIntegerBox(bool on);

    // Where no resolution is set, a page whose only painting is one image is drawn at the
    // image's own resolution, but at most PictureMaxDpi (default 1200) and PictureMaxPixels
    // (default 2^25, an eighth of MaxPixels' default); past either the resolution is lowered
    // to fit, so that a file does not choose an unchecked picture size.
    static double PictureMaxDpi();
    static void SetPictureMaxDpi(double dpi);
    static uint64_t PictureMaxPixels();
    static void SetPictureMaxPixels(uint64_t pixels);

    // The nominal buffer size handed to loaders in LOADDISPATCH::uNominalBufSize (default 256 KiB).
    static uint32_t NominalBufferSize();
    static void SetNominalBufferSize(uint32_t bytes);

    // The ICC profiles CMYK samples are converted to RGB through, and RGB to CMYK (default
    // empty: the PostScript renderer's own defaults where installed, else the device rule).
    static std::string CmykProfile();
    static void SetCmykProfile(const std::string& path);
    static std::string RgbProfile();
    static void SetRgbProfile(const std::string& path);

    // The directory the codec modules are loaded from, for an application that carries its own
    // (default empty: PIXMORA_CODEC_PATH when set, else the build's codec directory). A module
    // once loaded stays loaded; a changed directory is used for codecs not loaded yet.
    static std::string CodecDirectory();
    static void SetCodecDirectory(const std::string& directory);
};

} // namespace Pixmora::Kernel
