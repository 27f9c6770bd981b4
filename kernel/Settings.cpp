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
std::atomic<double> renderTimeLimit{30.0};
std::atomic<uint32_t> nominalBufferSize{256 * 1024};
std::atomic<uint64_t> renderMemoryLimit{uint64_t{1} << 30};
std::atomic<uint32_t> maxRenderers{std::max(1u, std::thread::hardware_concurrency())};
std::atomic<bool> renderPostScript{true};
std::mutex codecDirectoryMutex;
std::string codecDirectory;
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

} // namespace Pixmora::Kernel

namespace Pixmora::Kernel {

// The codecs' view of the same values.
uint64_t CodecSettings::MaxPixels() {
    return KernelSettings::MaxPixels();
}
double CodecSettings::RenderDpi() {
    return KernelSettings::RenderDpi();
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

} // namespace Pixmora::Kernel
