#include "siblings/pdf/renderer/JobLoop.h"

#include "siblings/pdf/render/SyscallFilter.h"
#include "siblings/pdf/render/ZygoteProtocol.h"
#include "siblings/pdf/renderer/PageChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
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
// The warmer is forked once the second page's child is: a caller that renders one page (the
// one-file command, a thumbnail) does not spend a core on a warm-up it would not use.
constexpr uint32_t kRendersBeforeWarming = 2;
// What the warmed copy says once on its channel when it takes jobs.
constexpr char kWarmerReady = 'W';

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
    bool warmed = false; // forked by the warmer
};

// The renderer's copy that warms itself beside the pages and, once warm, takes every later job:
// forked from the initialised interpreter, so that no job waits for the warm-up (a tenth of a
// second and more, mostly the CMYK colour link) while pages run on the other cores.
struct Warmer {
    pid_t pid = -1;
    Descriptor channel; // jobs go out on it; it says kWarmerReady once; its hang-up is its end
    bool ready = false;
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
    answer.warmed = child.warmed ? 1 : 0;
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
           std::vector<int>& fds, bool warmed) {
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
    child.warmed = warmed;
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

int Serve(Interpreter& interpreter, int control, const SyscallFilter& filter, bool mayWarm);

// Forks the warmer; without one (no socket pair, no fork) the jobs stay here, unwarmed.
Warmer StartWarmer(Interpreter& interpreter, int control, const std::list<Child>& children,
                   const SyscallFilter& filter) {
    Warmer warmer;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        return warmer;
    }
    Descriptor ours(pair[0]);
    Descriptor theirs(pair[1]);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Nothing of the caller's or of this renderer's pages: only its channel.
        ::close(control);
        ::close(ours.fd);
        for (const Child& child : children) {
            ::close(child.pidfd.fd);
            ::close(child.answer.fd);
            ::close(child.report.fd);
        }
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent ||
            !interpreter.Warm()) {
            ::_exit(1);
        }
        if (::send(theirs.fd, &kWarmerReady, 1, MSG_NOSIGNAL) != 1) {
            ::_exit(1);
        }
        ::_exit(Serve(interpreter, theirs.fd, filter, false));
    }
    if (pid > 0) {
        warmer.pid = pid;
        warmer.channel = std::move(ours);
    }
    return warmer;
}

// The warmer has gone or must go: its pages go with it (their parent-death signal).
void EndWarmer(Warmer& warmer) {
    if (warmer.pid <= 0) {
        return;
    }
    ::kill(warmer.pid, SIGKILL);
    int status = 0;
    while (::waitpid(warmer.pid, &status, 0) < 0 && errno == EINTR) {
    }
    warmer = Warmer();
}

// Hands the job to the warmer; false when it has gone (the job is then started here).
bool Forward(Warmer& warmer, const char* message, size_t size, std::vector<int>& fds) {
    if (!Kernel::Codecs::Siblings::SendWithDescriptors(warmer.channel.fd, message, size, fds.data(),
                                                       fds.size())) {
        EndWarmer(warmer);
        return false;
    }
    for (const int fd : fds) {
        ::close(fd);
    }
    fds.clear();
    return true;
}

// Whether the child has ended, without reaping it.
bool Ended(const Child& child) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child.pid;
}

int Serve(Interpreter& interpreter, int control, const SyscallFilter& filter, bool mayWarm) {
    std::list<Child> children;
    Warmer warmer;
    std::vector<char> message(Kernel::Codecs::Siblings::kMostJobMessage);
    bool open = true;
    bool warmed = !mayWarm;
    uint32_t renders = 0;
    while (open || !children.empty()) {
        std::vector<pollfd> entries;
        if (open && children.size() < kMostChildren) {
            entries.push_back({control, POLLIN, 0});
        }
        if (warmer.pid > 0) {
            entries.push_back({warmer.channel.fd, POLLIN, 0});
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

        if (warmer.pid > 0) {
            const auto entry = std::find_if(entries.begin(), entries.end(), [&](const pollfd& e) {
                return e.fd == warmer.channel.fd;
            });
            char said = 0;
            if (entry != entries.end() && entry->revents != 0) {
                // Its one word, or its end (a warm-up that failed, a crash): the jobs stay here.
                if (warmer.ready || ::recv(warmer.channel.fd, &said, 1, MSG_DONTWAIT) != 1 ||
                    said != kWarmerReady) {
                    EndWarmer(warmer);
                } else {
                    warmer.ready = true;
                }
            }
        }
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
                EndWarmer(warmer);
            } else if (size > 0 &&
                       Kernel::Codecs::Siblings::DecodeJob(message.data(),
                                                           static_cast<size_t>(size), job) &&
                       (fds.size() == 3 ||
                        (fds.size() == 4 &&
                         job.kind == Kernel::Codecs::Siblings::JobKind::Render))) {
                if (!warmer.ready ||
                    !Forward(warmer, message.data(), static_cast<size_t>(size), fds)) {
                    Start(interpreter, control, children, filter, job, fds, !mayWarm);
                }
                renders += job.kind == Kernel::Codecs::Siblings::JobKind::Render ? 1 : 0;
                if (!warmed && renders == kRendersBeforeWarming) {
                    warmed = true;
                    warmer = StartWarmer(interpreter, control, children, filter);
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
    EndWarmer(warmer);
    return 0;
}

} // namespace

int ServeJobs(Interpreter& interpreter, int control) {
    // Built once, before any job: the child only installs it.
    const SyscallFilter filter =
        SyscallFilter::Available() ? SyscallFilter::For(nullptr) : SyscallFilter();
    return Serve(interpreter, control, filter, true);
}

} // namespace Pixmora::Renderer
