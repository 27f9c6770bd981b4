#include "cli/ParallelRun.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace PixmoraCli {

namespace {

// One run at a time per process: the command runs one batch.
std::mutex waitMutex;
std::condition_variable wake;
// Set by whoever wakes the waiting thread, cleared by it when it wakes: while it is set, further
// wakes cost nothing (no lock, no system call).
std::atomic<bool> woken{false};

void Wake() {
    if (woken.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    // Taken and released so that the waiting thread is either waiting already or yet to look
    // at `woken`: the notification cannot fall between the two.
    { std::lock_guard lock(waitMutex); }
    wake.notify_one();
}

} // namespace

unsigned DefaultJobs() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, MAX_JOBS);
}

void WakeParallelRun() {
    Wake();
}

size_t RunInParallel(size_t count, unsigned jobs, const std::function<void(size_t)>& task,
                     const std::function<bool()>& stop, const std::function<void()>& tick,
                     std::chrono::milliseconds interval, Ticks ticks) {
    std::atomic<size_t> next{0};
    std::atomic<bool> stopping{false};
    std::atomic<unsigned> running{0};
    const auto work = [&] {
        for (;;) {
            if (stopping.load(std::memory_order_acquire)) {
                break;
            }
            const size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count) {
                break;
            }
            task(i);
            if (ticks == Ticks::EachTask) {
                Wake();
            }
        }
        running.fetch_sub(1, std::memory_order_acq_rel);
        Wake();
    };
    const unsigned threads = static_cast<unsigned>(
        std::min<size_t>(std::clamp(jobs, 1u, MAX_JOBS), std::max<size_t>(count, 1)));
    running.store(threads);
    std::vector<std::jthread> workers;
    workers.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back(work);
    }
    while (running.load(std::memory_order_acquire) > 0) {
        {
            std::unique_lock lock(waitMutex);
            wake.wait_for(lock, interval, [] { return woken.load(std::memory_order_acquire); });
            woken.store(false, std::memory_order_release);
        }
        if (!stopping.load(std::memory_order_relaxed) && stop()) {
            stopping.store(true, std::memory_order_release);
        }
        tick();
    }
    workers.clear();
    tick();
    return std::min(next.load(), count);
}

} // namespace PixmoraCli
