#include "siblings/pdf/GhostscriptRun.h"

#include "host/Results.h"
#include "siblings/pdf/RenderMethod.h"
#include "siblings/pdf/render/ChildLaunch.h"
#include "siblings/pdf/render/ChildLimits.h"
#include "siblings/pdf/render/RenderOutcome.h"
#include "siblings/pdf/render/RenderSwitch.h"
#include "siblings/pdf/render/RendererProcess.h"
#include "siblings/pdf/render/RendererSlots.h"
#include "siblings/pdf/render/SyscallFilter.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

// gs reads '%' in an output file name as a page-number format.
std::string EscapeOutputName(const std::string& name) {
    std::string escaped;
    for (char c : name) {
        escaped += c;
        if (c == '%') {
            escaped += '%';
        }
    }
    return escaped;
}

// A pass runs the program for what it reports or writes, not for a picture of the page.
bool IsPass(const RenderRequest& request) {
    return !request.prologue.empty() || !request.passDevice.empty();
}

RenderMethod MethodOf(const RenderRequest& request) {
    return MethodFor(request.antialias, request.alpha, request.width, request.height);
}

// The page's default matrix gets the shift by the box origin in its Install procedure, so that a
// file which calls initgraphics still lands on the page.
std::string InstallPostScript(const RenderRequest& request) {
    return "<</Install {" + GsNumber(-request.originX) + " " + GsNumber(-request.originY) +
           " translate}>> setpagedevice";
}

std::vector<std::string> Arguments(const RenderRequest& request, const std::string& program) {
    if (IsPass(request)) {
        std::vector<std::string> arguments = {
            program,
            "-dSAFER",
            "-dBATCH",
            "-dNOPAUSE",
            "-dQUIET",
            "-dNOPROMPT",
            request.passDevice.empty() ? "-dNODISPLAY" : "-sDEVICE=" + request.passDevice};
        if (!request.passAllPages) {
            arguments.push_back("-dLastPage=1");
        }
        if (!request.passOutput.empty()) {
            arguments.push_back("-dEPSCrop");
            arguments.push_back("-sOutputFile=" + EscapeOutputName(request.passOutput));
        }
        if (!request.prologue.empty()) {
            arguments.push_back("-c");
            arguments.push_back(request.prologue);
        }
        arguments.push_back("-f");
        arguments.push_back(request.input);
        return arguments;
    }
    // A file that never shows its page gets a showpage after it.
    const std::string install =
        InstallPostScript(request) + (request.watch.empty() ? "" : "\n" + request.watch);
    std::vector<std::string> arguments = {program,   "-dSAFER",    "-dBATCH",     "-dNOPAUSE",
                                          "-dQUIET", "-dNOPROMPT", "-dLastPage=1"};
    const RenderMethod method = MethodOf(request);
    for (std::string& argument : DeviceArguments(method, request.dpi)) {
        arguments.push_back(std::move(argument));
    }
    for (std::string argument :
         {"-sOutputFile=" + EscapeOutputName(request.output), std::string("-c"), install,
          std::string("-f"), request.input, std::string("-c"),
          std::string("currentpagedevice /PageCount get 0 eq {showpage} if")}) {
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

// A fixed environment, nothing of the caller's: GS_OPTIONS could say -dNOSAFER and GS_LIB point
// at files of an attacker's. gs's -dSAFER lets it read and write its temporary directory; with
// TMPDIR, TMP and TEMP the private directory, that reaches nothing outside it.
std::vector<std::string> ChildEnvironment(const std::string& directory) {
    return {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C", "TMPDIR=" + directory,
            "TMP=" + directory, "TEMP=" + directory};
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Closes a descriptor when the scope ends.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Waits until the child has ended or the deadline has passed. The child is
// not reaped (WNOWAIT): while it stays a zombie its process id, which names its group, cannot be
// given to another process, so the group can still be killed safely.
enum class Wait { Ended, TimedOut, Lost };

Wait WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    // A pidfd wakes us the moment the child ends; without one (old kernels), poll in short steps.
    const Descriptor pidfd{static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))};
    while (true) {
        siginfo_t info{};
        const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (r == 0 && info.si_pid == pid) {
            return Wait::Ended;
        }
        if (r < 0 && errno != EINTR) {
            // Not waitable: the application ignores SIGCHLD and the system reaped the child,
            // whose id may already belong to another process.
            return Wait::Lost;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return Wait::TimedOut;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        if (pidfd.fd >= 0) {
            pollfd entry{pidfd.fd, POLLIN, 0};
            ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 1000)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 10)));
        }
    }
}

// Kills the child's group and reaps the child; its wait status, or -1 when it cannot be had.
int KillAndReap(pid_t pid, rusage& usage) {
    ::kill(-pid, SIGKILL);
    int status = 0;
    pid_t r = 0;
    do {
        r = ::wait4(pid, &status, 0, &usage);
    } while (r < 0 && errno == EINTR);
    return r == pid ? status : -1;
}

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// How a child's ending becomes the load's result, on either path.
int32_t ResultOf(const RenderOutcome& outcome) {
    // Past its processor time gs gets SIGXCPU: out of time too.
    if (outcome.timedOut || outcome.signal == SIGXCPU) {
        return RESULT_TIMEOUT;
    }
    return outcome.started && outcome.exitCode == 0 ? RESULT_SUCCESS : RESULT_RENDERER;
}

// The page through the renderer process, when there is one and the program is the default gs
// (a program set by PIXMORA_GHOSTSCRIPT is run as it is). False when the caller must take the
// exec path; else `result` holds the load's answer.
bool RunInRendererProcess(const RenderRequest& request, const LaunchPlan& plan, double seconds,
                          RenderOutcome& outcome, int32_t& result) {
    const char* program = std::getenv("PIXMORA_GHOSTSCRIPT");
    if ((program != nullptr && *program != '\0') || !RendererProcess::Shared().Available()) {
        return false;
    }
    // The renderer process runs pages on its own devices and passes that only report; a pass
    // with an output device of its own (the bounding box, PDF) is started as a program.
    if (!request.passDevice.empty()) {
        return false;
    }
    const bool pass = !request.prologue.empty();
    Job job;
    job.kind = pass ? JobKind::Pass : JobKind::Render;
    job.limits = plan.limits;
    job.wallSeconds = seconds;
    job.syscallFilter = plan.syscallFilter;
    job.directory = plan.directory;
    const bool watched = !pass && !request.watch.empty();
    job.text = pass ? request.prologue
                    : DevicePostScript(MethodOf(request), request.dpi) +
                          InstallPostScript(request) + "\n" + request.watch;
    const Descriptor input{::open(request.input.c_str(), O_RDONLY | O_CLOEXEC)};
    const std::string& outputPath = pass ? request.standardOutput : request.output;
    const Descriptor output{
        ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    const Descriptor printed{watched ? ::open(request.standardOutput.c_str(),
                                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                                     : -1};
    if (input.fd < 0 || output.fd < 0 || (watched && printed.fd < 0)) {
        result = RESULT_RENDERER;
        return true;
    }
    const JobResult ran = RendererProcess::Shared().Run(job, input.fd, output.fd, printed.fd);
    if (ran.ending == JobResult::Ending::Unavailable) {
        ::unlink(outputPath.c_str());
        if (watched) {
            ::unlink(request.standardOutput.c_str());
        }
        return false;
    }
    outcome.zygote = true;
    outcome.networkNamespace = ran.networkNamespace;
    if (ran.ending != JobResult::Ending::Answered) {
        // Died: the request that saw it die gets the renderer's failure; Lost: no answer in time.
        outcome.started = true;
        outcome.rendererDied = ran.ending == JobResult::Ending::Died;
        outcome.timedOut = ran.ending == JobResult::Ending::Lost;
        result = outcome.timedOut ? RESULT_TIMEOUT : RESULT_RENDERER;
        return true;
    }
    const JobAnswer& answer = ran.answer;
    outcome.started = answer.started != 0;
    outcome.exitCode = answer.exitCode;
    outcome.signal = answer.signal;
    outcome.timedOut = answer.timedOut != 0;
    outcome.memoryLimit = answer.exitCode == kChildOutOfMemory;
    outcome.peakKiB = static_cast<long>(answer.peakKiB);
    outcome.cpuSeconds = answer.cpuSeconds;
    outcome.warmed = answer.warmed != 0;
    outcome.syscallFilter = plan.syscallFilter && answer.syscallFilter != 0;
    result = ResultOf(outcome);
    return true;
}

int32_t Run(const RenderRequest& request, RenderOutcome& outcome) {
    if (!RenderingEnabled()) {
        return RESULT_RENDERER_DISABLED;
    }
    double limit = request.timeLimitSeconds;
    if (!std::isfinite(limit) || limit <= 0) {
        limit = 30;
    }
    limit = std::min(limit, 365.0 * 24 * 3600);
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(limit));
    const RendererSlot slot(deadline);
    if (!slot) {
        outcome.waitedOut = true;
        return RESULT_TIMEOUT;
    }
    LaunchPlan plan;
    plan.program = FindProgram(GhostscriptProgram());
    plan.arguments = Arguments(request, plan.program);
    plan.directory = request.directory.empty() ? DirectoryOf(request.output) : request.directory;
    plan.environment = ChildEnvironment(plan.directory);
    // The processor time is what is left of the limit after the wait, rounded up.
    const double left =
        std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    const bool pass = IsPass(request);
    const RenderMethod method = MethodOf(request);
    plan.limits = pass ? LimitsFor(request.memoryLimit, 1, 1, left,
                                   std::max(kMostPassOutput, request.passOutputBytes), 0)
                       : LimitsFor(request.memoryLimit, request.width, request.height, left,
                                   OutputBytes(method), DrawingBytes(method));
    plan.syscallFilter = SyscallFilterWanted();
    if (int32_t result = RESULT_RENDERER;
        RunInRendererProcess(request, plan, left, outcome, result)) {
        outcome.wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return result;
    }
    if (plan.program.empty()) {
        return RESULT_RENDERER;
    }
    const bool printing = pass || !request.watch.empty();
    const Descriptor output{printing ? ::open(request.standardOutput.c_str(),
                                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                                     : -1};
    if (printing && output.fd < 0) {
        return RESULT_RENDERER;
    }
    plan.standardOutput = output.fd;
    const Launched child = Launch(plan);
    if (child.pid < 0) {
        return RESULT_RENDERER;
    }
    outcome.started = true;
    outcome.syscallFilter = child.syscallFilter;
    outcome.networkNamespace = child.networkNamespace;

    const Wait wait = WaitUntil(child.pid, deadline);
    if (wait == Wait::Lost) {
        return RESULT_RENDERER;
    }
    // Out of time: the group goes. In time: anything the interpreter left running in its group
    // goes with it.
    rusage usage{};
    const int status = KillAndReap(child.pid, usage);
    outcome.peakKiB = usage.ru_maxrss;
    outcome.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    outcome.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != -1 && WIFEXITED(status)) {
        outcome.exitCode = WEXITSTATUS(status);
    } else if (status != -1 && WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    outcome.timedOut = wait == Wait::TimedOut;
    return ResultOf(outcome);
}

} // namespace

std::string GhostscriptProgram() {
    const char* program = std::getenv("PIXMORA_GHOSTSCRIPT");
    return (program != nullptr && *program != '\0') ? program : "gs";
}

int32_t RunGhostscript(const RenderRequest& request) {
    RenderOutcome outcome;
    outcome.result = Run(request, outcome);
    RecordRenderOutcome(outcome);
    return outcome.result;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
