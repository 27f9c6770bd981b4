#include "siblings/pdf/GhostscriptRun.h"

#include "host/Results.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

// A number for the gs command line, with a point whatever the process's locale.
std::string Number(double value) {
    std::array<char, 64> text{};
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 6);
    return error == std::errc() ? std::string(text.data(), end) : std::string("0");
}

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

std::vector<std::string> Arguments(const RenderRequest& request, const std::string& program) {
    // The page's default matrix gets the shift by the box origin in its Install procedure, so
    // that a file which calls initgraphics still lands on the page; a file that never shows its
    // page gets a showpage after it.
    const std::string install = "<</Install {" + Number(-request.originX) + " " +
                                Number(-request.originY) + " translate}>> setpagedevice";
    return {program,
            "-dSAFER",
            "-dBATCH",
            "-dNOPAUSE",
            "-dQUIET",
            "-dNOPROMPT",
            "-dLastPage=1",
            "-dTextAlphaBits=4",
            "-dGraphicsAlphaBits=4",
            "-sDEVICE=ppmraw",
            "-r" + Number(request.dpi),
            "-g" + std::to_string(request.width) + "x" + std::to_string(request.height),
            "-sOutputFile=" + EscapeOutputName(request.output),
            "-c",
            install,
            "-f",
            request.input,
            "-c",
            "currentpagedevice /PageCount get 0 eq {showpage} if"};
}

// The caller's environment without GS_OPTIONS, whose switches (-dNOSAFER) gs would obey.
std::vector<char*> ChildEnvironment() {
    std::vector<char*> entries;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        if (std::strncmp(*e, "GS_OPTIONS=", 11) != 0) {
            entries.push_back(*e);
        }
    }
    entries.push_back(nullptr);
    return entries;
}

class SpawnSettings {
public:
    SpawnSettings() {
        ok_ = posix_spawnattr_init(&attributes_) == 0;
        actionsOk_ = posix_spawn_file_actions_init(&actions_) == 0;
        if (!ok_ || !actionsOk_) {
            return;
        }
        // A group of its own, so that the whole of it can be killed; default signal actions
        // and no blocked signal, whatever the caller set.
        sigset_t all;
        sigset_t none;
        sigfillset(&all);
        sigemptyset(&none);
        ok_ = posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                                         POSIX_SPAWN_SETSIGMASK) == 0 &&
              posix_spawnattr_setpgroup(&attributes_, 0) == 0 &&
              posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
              posix_spawnattr_setsigmask(&attributes_, &none) == 0;
        for (int fd = 0; fd <= 2 && ok_; ++fd) {
            ok_ = posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null",
                                                   fd == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
        }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // The child gets none of our other descriptors.
        ok_ = ok_ && posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
#endif
    }
    ~SpawnSettings() {
        if (actionsOk_) {
            posix_spawn_file_actions_destroy(&actions_);
        }
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    bool Ok() const {
        return ok_ && actionsOk_;
    }
    const posix_spawnattr_t* Attributes() const {
        return &attributes_;
    }
    const posix_spawn_file_actions_t* Actions() const {
        return &actions_;
    }

private:
    posix_spawnattr_t attributes_{};
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
    bool actionsOk_ = false;
};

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
int KillAndReap(pid_t pid) {
    ::kill(-pid, SIGKILL);
    int status = 0;
    pid_t r = 0;
    do {
        r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    return r == pid ? status : -1;
}

} // namespace

std::string GhostscriptProgram() {
    const char* program = std::getenv("PIXMORA_GHOSTSCRIPT");
    return (program != nullptr && *program != '\0') ? program : "gs";
}

int32_t RunGhostscript(const RenderRequest& request) {
    const std::string program = GhostscriptProgram();
    std::vector<std::string> arguments = Arguments(request, program);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> environment = ChildEnvironment();

    SpawnSettings settings;
    if (!settings.Ok()) {
        return RESULT_RENDERER;
    }
    pid_t pid = -1;
    if (::posix_spawnp(&pid, program.c_str(), settings.Actions(), settings.Attributes(),
                       argv.data(), environment.data()) != 0) {
        return RESULT_RENDERER;
    }

    double limit = request.timeLimitSeconds;
    if (!std::isfinite(limit) || limit <= 0) {
        limit = 30;
    }
    limit = std::min(limit, 365.0 * 24 * 3600);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(limit));
    const Wait wait = WaitUntil(pid, deadline);
    if (wait == Wait::Lost) {
        return RESULT_RENDERER;
    }
    // Out of time: the group goes. In time: anything the interpreter left running in its group
    // goes with it.
    const int status = KillAndReap(pid);
    if (wait == Wait::TimedOut) {
        return RESULT_TIMEOUT;
    }
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return RESULT_RENDERER;
    }
    return RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
