#include "cli/SignalWatch.h"

#include "cli/ParallelRun.h"
#include "cli/PendingFiles.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <mutex>

namespace PixmoraCli {

namespace {

// SIGUSR1 is only the destructor's way to wake the watcher. A signal the caller ignores (nohup)
// is left out: blocked, Linux would queue it for sigwait instead of dropping it.
sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            sigaddset(&set, signal);
        }
    }
    return set;
}

} // namespace

SignalWatch::SignalWatch() : set_(WatchedSignals()) {
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    watcher_ = std::thread([this] { Watch(); });
}

SignalWatch::~SignalWatch() {
    done_.store(true, std::memory_order_release);
    pthread_kill(watcher_.native_handle(), SIGUSR1);
    watcher_.join();
    // A signal that came in the meantime is acted on as soon as it is unblocked.
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGUSR1) != 0) {
        int ignored = 0;
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        sigwait(&usr1, &ignored);
    }
    pthread_sigmask(SIG_UNBLOCK, &set_, nullptr);
}

void SignalWatch::Watch() {
    for (;;) {
        int signal = 0;
        if (sigwait(&set_, &signal) != 0) {
            continue;
        }
        if (signal == SIGUSR1) {
            if (done_.load(std::memory_order_acquire)) {
                return;
            }
            continue;
        }
        int none = 0;
        if (received_.compare_exchange_strong(none, signal, std::memory_order_acq_rel)) {
            WakeParallelRun();
            continue;
        }
        // The second: nothing more is waited for. No thread is between making a temporary file
        // and registering it while the lock is held, and none gets the lock again.
        PendingFiles::CreationMutex().lock();
        PendingFiles::RemoveAll();
        DieOf(signal);
    }
}

void SignalWatch::DieOf(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    std::raise(signal);
    // Not reached unless the signal's default action does not end the process.
    std::_Exit(128 + signal);
}

} // namespace PixmoraCli
