#pragma once

#include <signal.h>

#include <atomic>
#include <thread>

namespace PixmoraCli {

// For the time it lives, SIGINT, SIGTERM and SIGHUP reach no thread of the process but a watcher
// of its own (they are blocked in the creating thread, and so in every thread it starts later).
// The first one is noted, for the work to stop at a point of its choosing; the second removes
// every pending output file (PendingFiles) and ends the process by that signal at once.
// Signals the caller ignores stay ignored.
class SignalWatch {
public:
    SignalWatch();
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // The first signal received, or 0.
    int Received() const { return received_.load(std::memory_order_acquire); }

    // Ends the process by `signal` as if it had not been caught: the default action, unblocked.
    [[noreturn]] static void DieOf(int signal);

private:
    void Watch();

    sigset_t set_;
    std::atomic<int> received_{0};
    std::atomic<bool> done_{false};
    std::thread watcher_;
};

} // namespace PixmoraCli
