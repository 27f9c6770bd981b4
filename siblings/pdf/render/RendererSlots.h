#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Pixmora::Kernel::Codecs::Siblings {

// A counting semaphore of the renderers running in this process, bounded by
// CodecSettings::MaxRenderers (read at each try, so a changed setting takes effect at once). A
// load waits for a slot only until its own deadline: the time limit covers waiting and running.
class RendererSlots {
public:
    static RendererSlots& Shared();

    // A slot, or false when none came free before `deadline`.
    bool Acquire(std::chrono::steady_clock::time_point deadline);
    void Release();

    uint32_t Running();

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    uint32_t running_ = 0;
};

// A slot held for a scope.
class RendererSlot {
public:
    explicit RendererSlot(std::chrono::steady_clock::time_point deadline)
        : held_(RendererSlots::Shared().Acquire(deadline)) {}
    ~RendererSlot() {
        if (held_) {
            RendererSlots::Shared().Release();
        }
    }
    RendererSlot(const RendererSlot&) = delete;
    RendererSlot& operator=(const RendererSlot&) = delete;

    explicit operator bool() const { return held_; }

private:
    bool held_;
};

} // namespace Pixmora::Kernel::Codecs::Siblings
