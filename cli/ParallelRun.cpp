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
bool woken = false;

void Wake() {
    {
        std::lock_guard lock(waitMutex);
        woken = true;
    }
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
                     std::chrono::milliseconds interval) {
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
            Wake();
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
            wake.wait_for(lock, interval, [] { return woken; });
            woken = false;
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
