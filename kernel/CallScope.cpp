#include "kernel/CallScope.h"

#include "host/CodecSettings.h"

#include <algorithm>
#include <cmath>

namespace Pixmora::Kernel {

namespace {

thread_local const CallOptions* active = nullptr;

template <typename T> void Inherit(std::optional<T>& field, const std::optional<T>& enclosing) {
    if (!field) {
        field = enclosing;
    }
}

// `inner` with the enclosing scope's values where it has none of its own.
CallOptions Merged(CallOptions inner, const CallOptions* outer) {
    if (outer == nullptr) {
        return inner;
    }
    Inherit(inner.RenderDpi, outer->RenderDpi);
    Inherit(inner.RenderFit, outer->RenderFit);
    Inherit(inner.RenderScale, outer->RenderScale);
    Inherit(inner.RenderAlpha, outer->RenderAlpha);
    Inherit(inner.RenderAntialias, outer->RenderAntialias);
    Inherit(inner.RenderIntegerBox, outer->RenderIntegerBox);
    Inherit(inner.RenderTimeLimitSeconds, outer->RenderTimeLimitSeconds);
    Inherit(inner.RenderMemoryLimit, outer->RenderMemoryLimit);
    Inherit(inner.RenderPostScript, outer->RenderPostScript);
    Inherit(inner.LoadFollows, outer->LoadFollows);
    // An inner call ends no later than the one it serves.
    if (outer->Deadline) {
        inner.Deadline =
            inner.Deadline ? std::min(*inner.Deadline, *outer->Deadline) : outer->Deadline;
    }
    return inner;
}

// The renderer reads a limit that is no number or not positive as its default, 30 s, and a
// larger one as a year at most: so does the deadline.
constexpr double kDefaultSeconds = 30;
constexpr double kMostSeconds = 365.0 * 24 * 3600;

} // namespace

CallOptions ForCallStartingNow(CallOptions options) {
    double seconds =
        options.RenderTimeLimitSeconds.value_or(CodecSettings::RenderTimeLimitSeconds());
    if (!std::isfinite(seconds) || seconds <= 0) {
        seconds = kDefaultSeconds;
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(std::min(seconds, kMostSeconds)));
    options.Deadline = options.Deadline ? std::min(*options.Deadline, deadline) : deadline;
    return options;
}

const CallOptions* ActiveCallOptions() {
    return active;
}

CallScope::CallScope(const CallOptions& options)
    : options_(Merged(options, active)), enclosing_(active) {
    active = &options_;
}

CallScope::~CallScope() {
    active = enclosing_;
}

CallOptions CallScope::Current() {
    return active != nullptr ? *active : CallOptions{};
}

} // namespace Pixmora::Kernel
