#include "siblings/pdf/renderer/JobLoop.h"

#include "siblings/pdf/render/SyscallFilter.h"
#include "siblings/pdf/render/ZygoteProtocol.h"
#include "siblings/pdf/renderer/PageChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <list>
#include <vector>

namespace Pixmora::Renderer {

namespace {

using Kernel::Codecs::Siblings::JobAnswer;
using Kernel::Codecs::Siblings::SyscallFilter;
using Clock = std::chrono::steady_clock;

// How many jobs may run at once whatever the callers ask: the callers' own bound
// (MaxRenderers) is far below it; this only keeps a runaway caller from exhausting the table.
constexpr size_t kMostChildren = 256;
// The warm-up costs about what starting gs costs; a caller that renders one page (the one-file
// command) would only pay for it. From the second page on it pays for itself at the third.
constexpr uint32_t kRendersBeforeWarming = 2;

struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(Descriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

struct Child {
    pid_t pid = -1;
    Descriptor pidfd;  // readable when the child has ended
    Descriptor answer; // the job's socket: the answer goes there; its hang-up means no caller
    Descriptor report; // the set-up step that failed, if one did
    Clock::time_point deadline;
    bool timedOut = false;
    bool killed = false;
};

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

void Answer(Child& child, int status, const rusage& usage) {
    JobAnswer answer;
    answer.started = 1;
    answer.timedOut = child.timedOut ? 1 : 0;
    if (WIFEXITED(status)) {
        answer.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        answer.signal = WTERMSIG(status);
    }
    struct {
        ChildStep step;
        int32_t error;
    } failed{};
    if (::read(child.report.fd, &failed, sizeof failed) == static_cast<ssize_t>(sizeof failed)) {
        answer.failedStep = failed.step;
        answer.failedErrno = failed.error;
    }
    answer.peakKiB = usage.ru_maxrss;
    answer.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    answer.syscallFilter = SyscallFilter::Available() ? 1 : 0;
    [[maybe_unused]] const ssize_t n =
        ::send(child.answer.fd, &answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The child and its group; the child itself too, in case it has not yet made its group.
void Kill(Child& child) {
    ::kill(-child.pid, SIGKILL);
    ::kill(child.pid, SIGKILL);
    child.killed = true;
}

// The child has ended (it is a zombie until now, so its id still names its group): whatever it
// left in its group goes, and it is reaped.
void Reap(Child& child) {
    Kill(child);
    int status = 0;
    rusage usage{};
    pid_t r = 0;
    do {
        r = ::wait4(child.pid, &status, 0, &usage);
    } while (r < 0 && errno == EINTR);
    if (r == child.pid) {
        Answer(child, status, usage);
    }
}

bool Start(Interpreter& interpreter, int control, std::list<Child>& children,
           const SyscallFilter& filter, const Kernel::Codecs::Siblings::Job& job,
           std::vector<int>& fds) {
    // The job's socket, its input, its output and a render's report, when it has one.
    Descriptor answer(fds[0]);
    Descriptor input(fds[1]);
    Descriptor output(fds[2]);
    const Descriptor printed(fds.size() > 3 ? fds[3] : -1);
    fds.clear();
    Child child;
    int reportPipe[2];
    if (::pipe2(reportPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    child.report = Descriptor(reportPipe[0]);
    const Descriptor reportWriter(reportPipe[1]);
    // What the child closes first: everything of the renderer's it inherited.
    std::vector<int> close = {control, answer.fd, child.report.fd};
    for (const Child& other : children) {
        close.insert(close.end(), {other.pidfd.fd, other.answer.fd, other.report.fd});
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        RunPageChild(interpreter, job, {input.fd, output.fd, printed.fd}, reportWriter.fd, close,
                     filter);
    }
    if (pid < 0) {
        JobAnswer failed;
        failed.failedStep = ChildStep::Fork;
        failed.failedErrno = errno;
        [[maybe_unused]] const ssize_t n =
            ::send(answer.fd, &failed, sizeof failed, MSG_NOSIGNAL | MSG_DONTWAIT);
        return true;
    }
    JobAnswer forked;
    forked.ended = 0;
    forked.started = 1;
    [[maybe_unused]] const ssize_t n =
        ::send(answer.fd, &forked, sizeof forked, MSG_NOSIGNAL | MSG_DONTWAIT);
    child.pid = pid;
    child.pidfd = Descriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    child.answer = std::move(answer);
    double seconds = job.wallSeconds;
    if (!std::isfinite(seconds) || seconds <= 0) {
        seconds = 30;
    }
    seconds = std::min(seconds, 365.0 * 24 * 3600);
    child.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
    children.push_back(std::move(child));
    return true;
}

// Whether the child has ended, without reaping it.
bool Ended(const Child& child) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child.pid;
}

} // namespace

int ServeJobs(Interpreter& interpreter, int control) {
    // Built once, before any job: the child only installs it.
    const SyscallFilter filter =
        SyscallFilter::Available() ? SyscallFilter::For(nullptr) : SyscallFilter();
    std::list<Child> children;
    std::vector<char> message(Kernel::Codecs::Siblings::kMostJobMessage);
    bool open = true;
    bool warmed = false;
    uint32_t renders = 0;
    while (open || !children.empty()) {
        std::vector<pollfd> entries;
        if (open && children.size() < kMostChildren) {
            entries.push_back({control, POLLIN, 0});
        }
        auto timeout = std::chrono::milliseconds(1000);
        const auto now = Clock::now();
        for (const Child& child : children) {
            entries.push_back({child.pidfd.fd, POLLIN, 0});
            entries.push_back({child.answer.fd, 0, 0}); // POLLHUP comes unasked
            if (!child.killed) {
                timeout = std::min(timeout, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                child.deadline - now) +
                                                std::chrono::milliseconds(1));
            }
        }
        // Without pidfds (kernels before 5.3) the children are looked at every few ms.
        const bool pidfds = std::all_of(children.begin(), children.end(),
                                        [](const Child& c) { return c.pidfd.fd >= 0; });
        if (!pidfds) {
            timeout = std::min(timeout, std::chrono::milliseconds(5));
        }
        ::poll(entries.data(), entries.size(),
               static_cast<int>(std::max<long long>(0, timeout.count())));

        if (open && !entries.empty() && entries[0].fd == control && entries[0].revents != 0) {
            std::vector<int> fds;
            const long size = Kernel::Codecs::Siblings::ReceiveWithDescriptors(
                control, message.data(), message.size(), fds, 4);
            Kernel::Codecs::Siblings::Job job;
            if (size == 0 || (size < 0 && errno != EMSGSIZE && errno != EAGAIN)) {
                open = false; // the caller has gone: the children go too
                for (Child& child : children) {
                    Kill(child);
                }
            } else if (size > 0 &&
                       Kernel::Codecs::Siblings::DecodeJob(message.data(),
                                                           static_cast<size_t>(size), job) &&
                       (fds.size() == 3 ||
                        (fds.size() == 4 &&
                         job.kind == Kernel::Codecs::Siblings::JobKind::Render))) {
                Start(interpreter, control, children, filter, job, fds);
                renders += job.kind == Kernel::Codecs::Siblings::JobKind::Render ? 1 : 0;
                if (!warmed && renders == kRendersBeforeWarming) {
                    warmed = true;
                    if (!interpreter.Warm()) {
                        return 1; // the children die with it (their parent-death signal)
                    }
                }
            }
            for (const int fd : fds) {
                ::close(fd); // a malformed job's descriptors; its socket closes unanswered
            }
        }
        const auto later = Clock::now();
        for (auto it = children.begin(); it != children.end();) {
            Child& child = *it;
            if (Ended(child)) {
                Reap(child);
                it = children.erase(it);
                continue;
            }
            pollfd hangUp{child.answer.fd, 0, 0};
            ::poll(&hangUp, 1, 0);
            const bool callerGone = (hangUp.revents & (POLLHUP | POLLERR)) != 0;
            if (!child.killed && (later >= child.deadline || callerGone)) {
                child.timedOut = later >= child.deadline;
                Kill(child);
            }
            ++it;
        }
    }
    return 0;
}

} // namespace Pixmora::Renderer
