/*
 * Keeps the process-wide rendering and codec settings and answers the codecs' questions about
 * them. The KernelSettings half reads and writes file-local atomics, plus strings held under
 * mutexes. The CodecSettings half asks the active call's options through FromCall and falls back
 * to the KernelSettings value where the call gives none. Some answers skip the call and come
 * straight from the process-wide value, while the deadline and LoadFollows exist per call only.
 * The atomics use relaxed order because each value stands by itself: no setting announces that
 * another has been written.
 */
#include "kernel/KernelSettings.h"

#include "host/CodecSettings.h"
#include "kernel/CallScope.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>

namespace Pixmora::Kernel {

namespace {
// 2^28 is 268,435,456 pixels, the area of a square of 16,384 by 16,384.
std::atomic<uint64_t> maxPixels{uint64_t{1} << 28};
std::atomic<double> renderDpi{72.0};
// Tells a chosen resolution from the default: setting 72 explicitly leaves renderDpi at 72 but
// turns this on.
std::atomic<bool> renderDpiSet{false};
std::atomic<double> renderTimeLimit{30.0};
std::atomic<uint32_t> nominalBufferSize{256 * 1024};
std::atomic<uint64_t> renderMemoryLimit{uint64_t{1} << 30};
// hardware_concurrency may answer 0 when the count cannot be told; the max turns that into 1.
std::atomic<uint32_t> maxRenderers{std::max(1u, std::thread::hardware_concurrency())};
std::atomic<bool> renderPostScript{true};
std::mutex codecDirectoryMutex;
std::string codecDirectory;
// Guards both profile paths below; strings cannot be held in a std::atomic.
std::mutex profileMutex;
std::string cmykProfile;
std::string rgbProfile;
std::atomic<double> renderScale{1.0};
// Width in the high half, height in the low one: both change at once.
std::atomic<uint64_t> renderFit{0};
std::atomic<bool> renderAlpha{false};
std::atomic<uint32_t> renderAntialias{4};
std::atomic<bool> renderIntegerBox{false};
std::atomic<double> pictureMaxDpi{1200.0};
std::atomic<uint64_t> pictureMaxPixels{uint64_t{1} << 25};

// Rounds down to a level of 1, 2 or 4: 0 becomes 1, 3 becomes 2, and 16 becomes 4.
uint32_t NearestAntialias(uint32_t level) {
    return level <= 1 ? 1 : level < 4 ? 2 : 4;
}
} // namespace

uint64_t KernelSettings::MaxPixels() {
    return maxPixels.load(std::memory_order_relaxed);
}
void KernelSettings::SetMaxPixels(uint64_t pixels) {
    maxPixels.store(pixels, std::memory_order_relaxed);
}

double KernelSettings::RenderDpi() {
    return renderDpi.load(std::memory_order_relaxed);
}
void KernelSettings::SetRenderDpi(double dpi) {
    renderDpi.store(dpi, std::memory_order_relaxed);
    renderDpiSet.store(true, std::memory_order_relaxed);
}
// Goes back to the start state, so the 72.0 here has to match the initial value of renderDpi.
void KernelSettings::ClearRenderDpi() {
    renderDpi.store(72.0, std::memory_order_relaxed);
    renderDpiSet.store(false, std::memory_order_relaxed);
}
bool KernelSettings::RenderDpiSet() {
    return renderDpiSet.load(std::memory_order_relaxed);
}

double KernelSettings::RenderTimeLimitSeconds() {
    return renderTimeLimit.load(std::memory_order_relaxed);
}
void KernelSettings::SetRenderTimeLimitSeconds(double seconds) {
    renderTimeLimit.store(seconds, std::memory_order_relaxed);
}

uint32_t KernelSettings::NominalBufferSize() {
    return nominalBufferSize.load(std::memory_order_relaxed);
}
void KernelSettings::SetNominalBufferSize(uint32_t bytes) {
    nominalBufferSize.store(bytes, std::memory_order_relaxed);
}

uint64_t KernelSettings::RenderMemoryLimit() {
    return renderMemoryLimit.load(std::memory_order_relaxed);
}
void KernelSettings::SetRenderMemoryLimit(uint64_t bytes) {
    renderMemoryLimit.store(bytes, std::memory_order_relaxed);
}

uint32_t KernelSettings::MaxRenderers() {
    // The setter stores a count of 0 as it is; it is raised to 1 here, so a caller gets at least
    // one renderer.
    return std::max(1u, maxRenderers.load(std::memory_order_relaxed));
}
void KernelSettings::SetMaxRenderers(uint32_t count) {
    maxRenderers.store(count, std::memory_order_relaxed);
}

bool KernelSettings::RenderPostScript() {
    return renderPostScript.load(std::memory_order_relaxed);
}
void KernelSettings::SetRenderPostScript(bool on) {
    renderPostScript.store(on, std::memory_order_relaxed);
}

std::string KernelSettings::CodecDirectory() {
    // The string is copied while the lock is held, so the caller's copy stays intact when another
    // thread sets a new directory.
    std::lock_guard lock(codecDirectoryMutex);
    return codecDirectory;
}
void KernelSettings::SetCodecDirectory(const std::string& directory) {
    std::lock_guard lock(codecDirectoryMutex);
    codecDirectory = directory;
}

std::string KernelSettings::CmykProfile() {
    std::lock_guard lock(profileMutex);
    return cmykProfile;
}
void KernelSettings::SetCmykProfile(const std::string& path) {
    std::lock_guard lock(profileMutex);
    cmykProfile = path;
}
std::string KernelSettings::RgbProfile() {
    std::lock_guard lock(profileMutex);
    return rgbProfile;
}
void KernelSettings::SetRgbProfile(const std::string& path) {
    std::lock_guard lock(profileMutex);
    rgbProfile = path;
}

double KernelSettings::RenderScale() {
    return renderScale.load(std::memory_order_relaxed);
}
void KernelSettings::SetRenderScale(double factor) {
    renderScale.store(factor, std::memory_order_relaxed);
}

uint32_t KernelSettings::RenderFitWidth() {
    // For a fit of 800 by 600 the shift leaves 800; the cast in RenderFitHeight drops the upper
    // half and leaves 600.
    return static_cast<uint32_t>(renderFit.load(std::memory_order_relaxed) >> 32);
}
uint32_t KernelSettings::RenderFitHeight() {
    return static_cast<uint32_t>(renderFit.load(std::memory_order_relaxed));
}
void KernelSettings::SetRenderFit(uint32_t width, uint32_t height) {
    // The width is widened before the shift, since shifting a 32-bit value by 32 is undefined. The
    // shift binds tighter than the |, so the height lands in the low half.
    renderFit.store(uint64_t{width} << 32 | height, std::memory_order_relaxed);
}

bool KernelSettings::RenderAlpha() {
    return renderAlpha.load(std::memory_order_relaxed);
}
void KernelSettings::SetRenderAlpha(bool on) {
    renderAlpha.store(on, std::memory_order_relaxed);
}

uint32_t KernelSettings::RenderAntialias() {
    // Rounded on reading, not on storing: a level set to 3 is kept as 3 and answered as 2.
    return NearestAntialias(renderAntialias.load(std::memory_order_relaxed));
}
void KernelSettings::SetRenderAntialias(uint32_t level) {
    renderAntialias.store(level, std::memory_order_relaxed);
}

double KernelSettings::PictureMaxDpi() {
    return pictureMaxDpi.load(std::memory_order_relaxed);
}
void KernelSettings::SetPictureMaxDpi(double dpi) {
    pictureMaxDpi.store(dpi, std::memory_order_relaxed);
}
uint64_t KernelSettings::PictureMaxPixels() {
    return pictureMaxPixels.load(std::memory_order_relaxed);
}
void KernelSettings::SetPictureMaxPixels(uint64_t pixels) {
    pictureMaxPixels.store(pixels, std::memory_order_relaxed);
}

bool KernelSettings::RenderIntegerBox() {
    return renderIntegerBox.load(std::memory_order_relaxed);
}
void KernelSettings::SetRenderIntegerBox(bool on) {
    renderIntegerBox.store(on, std::memory_order_relaxed);
}

} // namespace Pixmora::Kernel

namespace Pixmora::Kernel {

// The codecs' view of the same values: the current call's where it gives one
// (kernel/CallScope.h), else the process-wide one.
namespace {

// Reads one optional field of the active call, chosen by member pointer. An empty result means
// either that no call is active or that the call leaves the field unset; callers treat both alike
// and use their fallback.
template <typename T> std::optional<T> FromCall(std::optional<T> CallOptions::*field) {
    const CallOptions* call = ActiveCallOptions();
    return call != nullptr ? call->*field : std::nullopt;
}

// What is left of a spent deadline: never zero, which a renderer would read as "no limit given"
// and replace with its default.
constexpr double kLeastSecondsLeft = 0.001;

} // namespace

uint64_t CodecSettings::MaxPixels() {
    return KernelSettings::MaxPixels();
}
double CodecSettings::RenderDpi() {
    return FromCall(&CallOptions::RenderDpi).value_or(KernelSettings::RenderDpi());
}
// A resolution given by the call counts as set even when the process-wide one is still the
// default.
bool CodecSettings::RenderDpiSet() {
    return FromCall(&CallOptions::RenderDpi).has_value() || KernelSettings::RenderDpiSet();
}
// The time a renderer may take now: the configured limit, cut to what remains before the call's
// deadline. With a limit of 30 and 12 seconds left it answers 12; with a limit of 5 it answers 5;
// with a deadline 2 seconds past, left is -2 and the answer is 0.001.
double CodecSettings::RenderTimeLimitSeconds() {
    const double limit = FromCall(&CallOptions::RenderTimeLimitSeconds)
                             .value_or(KernelSettings::RenderTimeLimitSeconds());
    const std::optional<std::chrono::steady_clock::time_point> deadline = Deadline();
    // Without a deadline the limit goes out unchanged, even when it is zero, negative or not
    // finite.
    if (!deadline) {
        return limit;
    }
    const double left =
        std::chrono::duration<double>(*deadline - std::chrono::steady_clock::now()).count();
    // Only a finite, positive limit can shorten the remaining time; otherwise the deadline alone
    // decides. Without this test a limit of 0 would win the min and shrink the answer to the least
    // value.
    const double bounded = std::isfinite(limit) && limit > 0 ? std::min(left, limit) : left;
    return std::max(bounded, kLeastSecondsLeft);
}
// Has no process-wide counterpart: outside a call, or in a call without a deadline, the result is
// empty.
std::optional<std::chrono::steady_clock::time_point> CodecSettings::Deadline() {
    return FromCall(&CallOptions::Deadline);
}
// The deadline counts as passed at its exact instant, and never passes when there is none. The
// steady clock keeps this unaffected by changes to the system time.
bool CodecSettings::DeadlinePassed() {
    const std::optional<std::chrono::steady_clock::time_point> deadline = Deadline();
    return deadline && std::chrono::steady_clock::now() >= *deadline;
}
uint64_t CodecSettings::RenderMemoryLimit() {
    return FromCall(&CallOptions::RenderMemoryLimit).value_or(KernelSettings::RenderMemoryLimit());
}
uint32_t CodecSettings::MaxRenderers() {
    return KernelSettings::MaxRenderers();
}
bool CodecSettings::RenderPostScript() {
    return FromCall(&CallOptions::RenderPostScript).value_or(KernelSettings::RenderPostScript());
}
bool CodecSettings::LoadFollows() {
    return FromCall(&CallOptions::LoadFollows).value_or(false);
}
double CodecSettings::RenderScale() {
    return FromCall(&CallOptions::RenderScale).value_or(KernelSettings::RenderScale());
}
// A box given by the call replaces the process-wide one as a whole, in width and height alike. A
// zero in the call's box is therefore answered as zero and does not bring back the process-wide
// value.
uint32_t CodecSettings::RenderFitWidth() {
    const std::optional<RenderFitBox> fit = FromCall(&CallOptions::RenderFit);
    return fit ? fit->Width : KernelSettings::RenderFitWidth();
}
uint32_t CodecSettings::RenderFitHeight() {
    const std::optional<RenderFitBox> fit = FromCall(&CallOptions::RenderFit);
    return fit ? fit->Height : KernelSettings::RenderFitHeight();
}
bool CodecSettings::RenderAlpha() {
    return FromCall(&CallOptions::RenderAlpha).value_or(KernelSettings::RenderAlpha());
}
double CodecSettings::PictureMaxDpi() {
    return KernelSettings::PictureMaxDpi();
}
uint64_t CodecSettings::PictureMaxPixels() {
    return KernelSettings::PictureMaxPixels();
}
uint32_t CodecSettings::RenderAntialias() {
    // The call's level is stored unrounded, so it is rounded here; the process-wide one arrives
    // already rounded.
    const std::optional<uint32_t> level = FromCall(&CallOptions::RenderAntialias);
    return level ? NearestAntialias(*level) : KernelSettings::RenderAntialias();
}
bool CodecSettings::RenderIntegerBox() {
    return FromCall(&CallOptions::RenderIntegerBox).value_or(KernelSettings::RenderIntegerBox());
}

std::string CodecSettings::CmykProfile() {
    return KernelSettings::CmykProfile();
}
std::string CodecSettings::RgbProfile() {
    return KernelSettings::RgbProfile();
}

} // namespace Pixmora::Kernel
