// The options record, its setters and what it means to the kernel's calls.

#include "capi/Handles.h"

#include "host/CallOptions.h"
#include "host/FileInfo.h"
#include "kernel/KernelSettings.h"

#include <cmath>
#include <new>

namespace {

using namespace Pixmora::Kernel;
using Codecs::EpsCompression;
using Codecs::EpsPreview;

// Both ends are allowed. NaN and the infinities are refused, so none reaches the settings.
bool ValidDpi(double dpi) {
    return std::isfinite(dpi) && dpi >= 1 && dpi <= 100000;
}

// Zero is refused, not taken as "no limit"; the longest limit is 86400 seconds, one day.
bool ValidTimeLimit(double seconds) {
    return std::isfinite(seconds) && seconds > 0 && seconds <= 86400;
}

// Checks the value, then stores it for the calls made with these options only: the kernel
// installs it for each call (FileOptions::Render), leaving the process default to other threads.
template <typename T>
int SetRender(pxm_options* options, bool valid, std::optional<T> CallOptions::*field, T value) {
    // A refused value leaves the field as it was, so an earlier setting stays in force.
    if (options == nullptr || !valid) {
        return PXM_ERR_INVALID_PARAMETER;
    }
    // Assigning fills the optional, so a stored false differs from an unset field: it overrides a
    // process default of true.
    options->render.*field = value;
    return PXM_OK;
}

// Checks the value, then sets the process default.
template <typename Set> int SetDefault(bool valid, Set&& set) {
    // The caller works out `valid` first; when it is false `set` is not run and the old default
    // stands.
    if (!valid) {
        return PXM_ERR_INVALID_PARAMETER;
    }
    set();
    return PXM_OK;
}

} // namespace

namespace Pixmora::CApi {

// Null gives a default-constructed record. The save settings are not carried over, as describing
// and loading do not use them.
Kernel::FileOptions ToFileOptions(const pxm_options* options) {
    Kernel::FileOptions file;
    if (options == nullptr) {
        return file;
    }
    file.Codec = options->codec;
    if (options->usePreview) {
        file.Flags |= LOAD_OPTION_USE_PREVIEW;
    }
    file.Render = options->render;
    return file;
}

// The default is read at each call, so a later pxm_set_default_dpi changes the answer for options
// without a resolution of their own.
double RenderDpiOf(const pxm_options& options) {
    return options.render.RenderDpi.value_or(KernelSettings::RenderDpi());
}

} // namespace Pixmora::CApi

extern "C" {

// The nothrow form turns a failed allocation into null, which is also what the caller's pointer
// then holds.
int pxm_options_new(pxm_options** options) {
    if (options == nullptr) {
        return PXM_ERR_INVALID_PARAMETER;
    }
    *options = new (std::nothrow) pxm_options;
    return *options != nullptr ? PXM_OK : PXM_ERR_NO_MEMORY;
}

// Null is allowed. Pictures opened with these options keep their own copy, so the options can be
// freed before them.
void pxm_options_free(pxm_options* options) {
    delete options;
}

// A null name clears an earlier choice. Copying the name can run out of memory, hence Guarded,
// which the setters of plain values do without.
int pxm_options_set_codec(pxm_options* options, const char* codec) {
    if (options == nullptr) {
        return PXM_ERR_INVALID_PARAMETER;
    }
    return Pixmora::CApi::Guarded([&] {
        options->codec = codec != nullptr ? std::optional<std::string>(codec) : std::nullopt;
        return PXM_OK;
    });
}

int pxm_options_set_use_preview(pxm_options* options, int on) {
    if (options == nullptr) {
        return PXM_ERR_INVALID_PARAMETER;
    }
    options->usePreview = on != 0;
    return PXM_OK;
}

int pxm_options_set_dpi(pxm_options* options, double dpi) {
    return SetRender(options, ValidDpi(dpi), &CallOptions::RenderDpi, dpi);
}

// Any int is accepted and every nonzero one means on.
int pxm_options_set_render(pxm_options* options, int on) {
    return SetRender(options, true, &CallOptions::RenderPostScript, on != 0);
}

int pxm_options_set_time_limit(pxm_options* options, double seconds) {
    return SetRender(options, ValidTimeLimit(seconds), &CallOptions::RenderTimeLimitSeconds,
                     seconds);
}

int pxm_options_set_color(pxm_options* options, int on) {
    if (options == nullptr) {
        return PXM_ERR_INVALID_PARAMETER;
    }
    options->save.Color = on != 0;
    return PXM_OK;
}

int pxm_options_set_compression(pxm_options* options, pxm_compression compression) {
    if (options == nullptr) {
        return PXM_ERR_INVALID_PARAMETER;
    }
    switch (compression) {
    case PXM_COMPRESSION_NONE:
        options->save.Compression = EpsCompression::None;
        return PXM_OK;
    case PXM_COMPRESSION_RLE:
        options->save.Compression = EpsCompression::RunLength;
        return PXM_OK;
    case PXM_COMPRESSION_FLATE:
        options->save.Compression = EpsCompression::Flate;
        return PXM_OK;
    }
    // Reached for a number outside the enumeration, which a C caller can pass; the earlier
    // compression is kept.
    return PXM_ERR_INVALID_PARAMETER;
}

int pxm_options_set_flate_level(pxm_options* options, int level) {
    // Checked as an int before the cast to a byte, where 256 would wrap to 0 and pass for a valid
    // level.
    if (options == nullptr || level < 0 || level > 9) {
        return PXM_ERR_INVALID_PARAMETER;
    }
    options->save.FlateLevel = static_cast<uint8_t>(level);
    return PXM_OK;
}

// Kept apart from the rendering resolution of pxm_options_set_dpi, though both share one range.
int pxm_options_set_save_dpi(pxm_options* options, double dpi) {
    if (options == nullptr || !ValidDpi(dpi)) {
        return PXM_ERR_INVALID_PARAMETER;
    }
    options->save.Dpi = dpi;
    return PXM_OK;
}

int pxm_options_set_tiff_preview(pxm_options* options, int size) {
    if (options == nullptr || size < 0 || size > static_cast<int>(Codecs::EPS_PREVIEW_SIZE_MAX)) {
        return PXM_ERR_INVALID_PARAMETER;
    }
    // Size 0 turns the preview off and leaves PreviewSize alone; any other size turns it on and is
    // stored.
    options->save.Preview = size == 0 ? EpsPreview::None : EpsPreview::Tiff;
    if (size != 0) {
        options->save.PreviewSize = static_cast<uint32_t>(size);
    }
    return PXM_OK;
}

int pxm_set_default_dpi(double dpi) {
    return SetDefault(ValidDpi(dpi), [&] { KernelSettings::SetRenderDpi(dpi); });
}

int pxm_set_default_render(int on) {
    return SetDefault(true, [&] { KernelSettings::SetRenderPostScript(on != 0); });
}

int pxm_set_default_time_limit(double seconds) {
    return SetDefault(ValidTimeLimit(seconds),
                      [&] { KernelSettings::SetRenderTimeLimitSeconds(seconds); });
}

// Zero is the one value refused; there is no upper bound here.
int pxm_set_default_max_pixels(uint64_t pixels) {
    return SetDefault(pixels != 0, [&] { KernelSettings::SetMaxPixels(pixels); });
}

} // extern "C"
