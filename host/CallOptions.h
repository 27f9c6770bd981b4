#pragma once

#include "host/Export.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace Pixmora::Kernel {

// A box of pixels a vector page is fitted into, keeping its aspect; 0 x 0 fits nothing.
struct RenderFitBox {
    uint32_t Width = 0;
    uint32_t Height = 0;
};

// Settings for one describe or load call. A field left empty takes the enclosing call's value,
// else the process-wide default (kernel/KernelSettings.h, whose getters name the same values and
// give their meaning). The kernel's convenience API installs them for the length of the call
// (FileOptions::Render), and codecs read them through CodecSettings as before.
struct CallOptions {
    std::optional<double> RenderDpi;              // counts as a resolution the caller set
    std::optional<RenderFitBox> RenderFit;        // {0, 0} undoes a process-wide fit
    std::optional<double> RenderScale;            // factor on RenderDpi
    std::optional<bool> RenderAlpha;              // transparent background, 32-bit RGBA
    std::optional<uint32_t> RenderAntialias;      // 1, 2 or 4 (others: the nearest of these)
    std::optional<bool> RenderIntegerBox;         // %%BoundingBox even where a HiRes one is given
    std::optional<double> RenderTimeLimitSeconds; // the whole call: describe, first passes, load
    std::optional<uint64_t> RenderMemoryLimit;    // bytes an external renderer may use
    std::optional<bool> RenderPostScript;         // rendering on or off
    // Set by the kernel around a load: the description it starts with is followed by the load,
    // so a codec may do the load's work then and keep it for the load.
    std::optional<bool> LoadFollows;
    // When the call must be over. The kernel's convenience API sets it to the call's start plus
    // its time limit unless the caller gave an earlier one; an inner call never outlasts the
    // outer one.
    std::optional<std::chrono::steady_clock::time_point> Deadline;
};

// Makes `options` the current thread's call options while it lives, over those of any enclosing
// scope (fields it leaves empty keep the enclosing values; the earlier deadline wins); the
// enclosing options come back when it ends. Work handed to another thread takes Current() with
// it and installs it there in a scope of its own.
class PXM_API CallScope {
public:
    explicit CallScope(const CallOptions& options);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    // The options in force on this thread (an empty record outside any scope).
    static CallOptions Current();

private:
    CallOptions options_;
    const CallOptions* enclosing_;
};

} // namespace Pixmora::Kernel
