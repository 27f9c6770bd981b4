#include "kernel/KernelSettings.h"

#include <atomic>

namespace Pixmora::Kernel {

namespace {
std::atomic<uint64_t> maxPixels{uint64_t{1} << 28};
std::atomic<double> renderDpi{72.0};
std::atomic<double> renderTimeLimit{30.0};
std::atomic<uint32_t> nominalBufferSize{256 * 1024};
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

} // namespace Pixmora::Kernel
