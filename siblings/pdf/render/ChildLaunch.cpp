#include "siblings/pdf/render/ChildLaunch.h"

#include "siblings/pdf/render/NetworkNamespace.h"
#include "siblings/pdf/render/SyscallFilter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

// What the child tells the parent through the pipe before exec: a note, or the step that failed
// and its errno, after which it exits.
enum class Step : int32_t {
    NetworkNamespace = 1, // a note: value 1 entered, 0 not available
    Session,
    Descriptors,
    Namespace,
    Directory,
    Limits,
    NoNewPrivs,
    Filter,
    Exec,
};

struct Report {
    Step step;
    int32_t value;
};

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Everything the child touches, made before the fork.
struct ChildPlan {
    const char* path;
    char* const* argv;
    char* const* envp;
    const char* directory;
    const ChildLimits* limits;
    const SyscallFilter* filter; // null: none
    const IdMaps* maps;          // null: no network namespace
    int devNull;
    int output;  // standard output; -1: devNull
    int channel; // to descriptor 3; -1: none
    int reportFd;
};

void Tell(int fd, Step step, int32_t value) {
    const Report report{step, value};
    [[maybe_unused]] const ssize_t n = ::write(fd, &report, sizeof report);
}

[[noreturn]] void Fail(int fd, Step step) {
    Tell(fd, step, errno);
    ::_exit(127);
}

// Closes every descriptor from `from` on but `keep`.
void CloseFrom(int from, int keep) {
    const auto closeRange = [](unsigned first, unsigned last) {
        if (first > last) {
            return;
        }
        if (::syscall(SYS_close_range, first, last, 0) == 0) {
            return;
        }
        // Kernels before 5.9: one by one, up to the descriptor limit.
        rlimit nofile{};
        const rlim_t most = ::getrlimit(RLIMIT_NOFILE, &nofile) == 0 ? nofile.rlim_cur : 1024;
        for (rlim_t fd = first; fd <= last && fd < std::min<rlim_t>(most, 1 << 20); ++fd) {
            ::close(static_cast<int>(fd));
        }
    };
    closeRange(static_cast<unsigned>(from), static_cast<unsigned>(keep - 1));
    closeRange(static_cast<unsigned>(keep + 1), ~0u);
}

// The child between fork and exec: async-signal-safe calls only.
[[noreturn]] void RunChild(const ChildPlan& plan) {
    // Handlers of ours must not run here, and gs must get default actions (exec keeps a
    // disposition of "ignore"); the parent blocked every signal over the fork.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) {
        ::sigaction(s, &fallback, nullptr);
    }
    // Copies at 4 or above first, so that none of 0 to 3 is also a source.
    const int report = ::fcntl(plan.reportFd, F_DUPFD_CLOEXEC, 4);
    if (report < 0) {
        ::_exit(127);
    }
    const int channel = plan.channel < 0 ? -1 : ::fcntl(plan.channel, F_DUPFD_CLOEXEC, 4);
    if (::setsid() < 0) {
        Fail(report, Step::Session);
    }
    const int devNull = ::fcntl(plan.devNull, F_DUPFD_CLOEXEC, 4);
    const int output = plan.output < 0 ? devNull : ::fcntl(plan.output, F_DUPFD_CLOEXEC, 4);
    if (devNull < 0 || output < 0 || ::dup2(devNull, 0) < 0 || ::dup2(output, 1) < 0 ||
        ::dup2(devNull, 2) < 0 || (plan.channel >= 0 && (channel < 0 || ::dup2(channel, 3) < 0))) {
        Fail(report, Step::Descriptors);
    }
    CloseFrom(plan.channel >= 0 ? 4 : 3, report);
    if (plan.maps != nullptr) {
        const Namespace entered = EnterNetworkNamespace(*plan.maps);
        if (entered == Namespace::Failed) {
            Fail(report, Step::Namespace);
        }
        Tell(report, Step::NetworkNamespace, entered == Namespace::Entered ? 1 : 0);
    }
    if (::chdir(plan.directory) != 0) {
        Fail(report, Step::Directory);
    }
    if (!ApplyLimits(*plan.limits)) {
        Fail(report, Step::Limits);
    }
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        Fail(report, Step::NoNewPrivs);
    }
    if (plan.filter != nullptr && !plan.filter->Install()) {
        Fail(report, Step::Filter);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.path, plan.argv, plan.envp);
    Fail(report, Step::Exec);
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

std::string FindProgram(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) {
        return name;
    }
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (true) {
        const size_t colon = rest.find(':');
        // An empty entry means the working directory.
        const std::string_view dir = colon == 0 || rest.empty() ? "." : rest.substr(0, colon);
        const std::string candidate = std::string(dir) + "/" + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == std::string_view::npos) {
            return {};
        }
        rest.remove_prefix(colon + 1);
    }
}

Launched Launch(const LaunchPlan& plan) {
    Launched launched;
    std::string path = plan.program;
    std::vector<std::string> arguments = plan.arguments;
    std::vector<std::string> environment = plan.environment;
    const std::vector<char*> argv = Pointers(arguments);
    const std::vector<char*> envp = Pointers(environment);
    // The filter names the pointer of this very buffer, which the child passes to execve.
    const bool filtered = plan.syscallFilter && SyscallFilter::Available();
    const SyscallFilter filter = filtered ? SyscallFilter::For(path.c_str()) : SyscallFilter();
    if (filtered && filter.Empty()) {
        return launched; // a filter that was wanted but could not be built: no run without it
    }
    const IdMaps maps = IdMaps::OfThisProcess();
    const Fd devNull{::open("/dev/null", O_RDWR | O_CLOEXEC)};
    int pipeFds[2];
    if (devNull.fd < 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return launched;
    }
    Fd reader{pipeFds[0]};
    Fd writer{pipeFds[1]};
    const ChildPlan child{path.c_str(),
                          argv.data(),
                          envp.data(),
                          plan.directory.c_str(),
                          &plan.limits,
                          filtered ? &filter : nullptr,
                          plan.networkNamespace ? &maps : nullptr,
                          devNull.fd,
                          plan.standardOutput,
                          plan.channel,
                          writer.fd};

    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid = ::fork();
    if (pid == 0) {
        RunChild(child);
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (pid < 0) {
        return launched;
    }
    ::close(writer.fd);
    writer.fd = -1;

    // Reports until the pipe closes: on exec (close-on-exec) or when the child exits.
    bool failed = false;
    while (true) {
        Report report{};
        const ssize_t n = ::read(reader.fd, &report, sizeof report);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n != static_cast<ssize_t>(sizeof report)) {
            break;
        }
        if (report.step == Step::NetworkNamespace) {
            launched.networkNamespace = report.value == 1;
        } else {
            failed = true;
        }
    }
    if (failed) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return launched;
    }
    launched.pid = pid;
    launched.syscallFilter = filtered;
    return launched;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
