#include "kernel/KernelSettings.h"

#include "host/CodecSettings.h"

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

} // namespace Pixmora::Kernel
