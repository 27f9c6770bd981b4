#include "kernel/KernelSettings.h"

#include "host/CodecSettings.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace Pixmora::Kernel {

namespace {
std::atomic<uint64_t> maxPixels{uint64_t{1} << 28};
std::atomic<double> renderDpi{72.0};
std::atomic<bool> renderDpiSet{false};
std::atomic<double> renderTimeLimit{30.0};
std::atomic<uint32_t> nominalBufferSize{256 * 1024};
std::atomic<uint64_t> renderMemoryLimit{uint64_t{1} << 30};
std::atomic<uint32_t> maxRenderers{std::max(1u, std::thread::hardware_concurrency())};
std::atomic<bool> renderPostScript{true};
std::mutex codecDirectoryMutex;
std::string codecDirectory;
std::atomic<double> renderScale{1.0};
// Width in the high half, height in the low one: both change at once.
std::atomic<uint64_t> renderFit{0};
std::atomic<bool> renderAlpha{false};
std::atomic<uint32_t> renderAntialias{4};
std::atomic<bool> renderIntegerBox{false};
std::atomic<double> pictureMaxDpi{1200.0};
std::atomic<uint64_t> pictureMaxPixels{uint64_t{1} << 25};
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
    std::lock_guard lock(codecDirectoryMutex);
    return codecDirectory;
}
void KernelSettings::SetCodecDirectory(const std::string& directory) {
    std::lock_guard lock(codecDirectoryMutex);
    codecDirectory = directory;
}

double KernelSettings::RenderScale() {
    return renderScale.load(std::memory_order_relaxed);
}
void KernelSettings::SetRenderScale(double factor) {
    renderScale.store(factor, std::memory_order_relaxed);
}

uint32_t KernelSettings::RenderFitWidth() {
    return static_cast<uint32_t>(renderFit.load(std::memory_order_relaxed) >> 32);
}
uint32_t KernelSettings::RenderFitHeight() {
    return static_cast<uint32_t>(renderFit.load(std::memory_order_relaxed));
}
void KernelSettings::SetRenderFit(uint32_t width, uint32_t height) {
    renderFit.store(uint64_t{width} << 32 | height, std::memory_order_relaxed);
}

bool KernelSettings::RenderAlpha() {
    return renderAlpha.load(std::memory_order_relaxed);
}
void KernelSettings::SetRenderAlpha(bool on) {
    renderAlpha.store(on, std::memory_order_relaxed);
}

uint32_t KernelSettings::RenderAntialias() {
    const uint32_t level = renderAntialias.load(std::memory_order_relaxed);
    return level <= 1 ? 1 : level < 4 ? 2 : 4;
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

// The codecs' view of the same values.
uint64_t CodecSettings::MaxPixels() {
    return KernelSettings::MaxPixels();
}
double CodecSettings::RenderDpi() {
    return KernelSettings::RenderDpi();
}
bool CodecSettings::RenderDpiSet() {
    return KernelSettings::RenderDpiSet();
}
double CodecSettings::RenderTimeLimitSeconds() {
    return KernelSettings::RenderTimeLimitSeconds();
}
uint64_t CodecSettings::RenderMemoryLimit() {
    return KernelSettings::RenderMemoryLimit();
}
uint32_t CodecSettings::MaxRenderers() {
    return KernelSettings::MaxRenderers();
}
bool CodecSettings::RenderPostScript() {
    return KernelSettings::RenderPostScript();
}
double CodecSettings::RenderScale() {
    return KernelSettings::RenderScale();
}
uint32_t CodecSettings::RenderFitWidth() {
    return KernelSettings::RenderFitWidth();
}
uint32_t CodecSettings::RenderFitHeight() {
    return KernelSettings::RenderFitHeight();
}
bool CodecSettings::RenderAlpha() {
    return KernelSettings::RenderAlpha();
}
double CodecSettings::PictureMaxDpi() {
    return KernelSettings::PictureMaxDpi();
}
uint64_t CodecSettings::PictureMaxPixels() {
    return KernelSettings::PictureMaxPixels();
}
uint32_t CodecSettings::RenderAntialias() {
    return KernelSettings::RenderAntialias();
}
bool CodecSettings::RenderIntegerBox() {
    return KernelSettings::RenderIntegerBox();
}

} // namespace Pixmora::Kernel
