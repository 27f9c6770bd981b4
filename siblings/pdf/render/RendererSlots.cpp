#include "siblings/pdf/render/RendererSlots.h"

#include "host/CodecSettings.h"

namespace Pixmora::Kernel::Codecs::Siblings {

RendererSlots& RendererSlots::Shared() {
    static RendererSlots slots;
    return slots;
}

bool RendererSlots::Acquire(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // The limit is read again after every wake-up; a raised setting lets waiters in on the next
    // release, and the short steps let them in even when no renderer ends meanwhile.
    while (running_ >= CodecSettings::MaxRenderers()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        freed_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(200)));
    }
    ++running_;
    return true;
}

void RendererSlots::Release() {
    {
        const std::lock_guard lock(mutex_);
        --running_;
    }
    freed_.notify_all();
}

uint32_t RendererSlots::Running() {
    const std::lock_guard lock(mutex_);
    return running_;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
