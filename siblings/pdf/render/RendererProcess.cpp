#include "siblings/pdf/render/RendererProcess.h"

#include "siblings/pdf/render/ChildLaunch.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <system_error>
#include <thread>

#ifndef PIXMORA_RENDERER_NAME
#define PIXMORA_RENDERER_NAME "pixmora-renderer"
#endif

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

using Clock = std::chrono::steady_clock;

// Initialising the interpreter and warming it takes a fraction of a second; a machine under load
// may take longer, but past this the process is taken for one that cannot start.
constexpr auto kMostStart = std::chrono::seconds(20);
// A page waits this long for a renderer that is starting, then takes the exec path: starting one
// costs about what starting gs does, and a page that waits for it starts no second interpreter.
constexpr auto kMostPageWait = std::chrono::seconds(2);
// After a job's own time the renderer kills and reaps the child and answers; this covers that.
constexpr double kAnswerMarginSeconds = 5;

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

bool Executable(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string BesideThisObject() {
    Dl_info where{};
    if (::dladdr(reinterpret_cast<const void*>(&RendererProgram), &where) == 0 ||
        where.dli_fname == nullptr) {
        return {};
    }
    std::string path = where.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// How long a renderer that lost a job is given to show that it has ended.
constexpr int kMostHangUpWaitMs = 50;

// Waits for a message on `fd` until `deadline`: 1 readable, 0 timed out, -1 error.
int WaitReadable(int fd, Clock::time_point deadline) {
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return 0;
        }
        pollfd entry{fd, POLLIN, 0};
        const int r = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left + 1, 60000)));
        if (r > 0) {
            return 1;
        }
        if (r < 0 && errno != EINTR) {
            return -1;
        }
    }
}

} // namespace

std::string RendererProgram(const std::string& fallbackDirectory) {
    if (const char* set = std::getenv("PIXMORA_RENDERER"); set != nullptr && *set != '\0') {
        const std::string program = set;
        return program == "exec" || !Executable(program) ? std::string() : program;
    }
    for (const std::string& directory : {BesideThisObject(), fallbackDirectory}) {
        if (directory.empty()) {
            continue;
        }
        std::string program = directory;
        if (program.back() != '/') {
            program += '/';
        }
        program += PIXMORA_RENDERER_NAME;
        if (Executable(program)) {
            return program;
        }
    }
#ifdef PIXMORA_BUILD_RENDERER_DIR
    // The build tree's, for the tests that link the codec's routines into their own programs.
    if (std::string program = std::string(PIXMORA_BUILD_RENDERER_DIR) + "/" PIXMORA_RENDERER_NAME;
        Executable(program)) {
        return program;
    }
#endif
    return {};
}

std::string RendererInForce(const std::string& codecDirectory) {
    if (const char* gs = std::getenv("PIXMORA_GHOSTSCRIPT"); gs != nullptr && *gs != '\0') {
        return "gs process per page (PIXMORA_GHOSTSCRIPT is set)";
    }
    RendererProcess probe(RendererProgram(codecDirectory));
    const bool ready = probe.Ready();
    const std::string description = probe.Describe();
    return ready ? "zygote: " + description : "gs process per page (" + description + ")";
}

struct RendererProcess::Connection {
    pid_t pid = -1;
    pid_t owner = -1; // the process that started it; a forked copy of the caller starts its own
    int control = -1;
    Hello hello;
    bool networkNamespace = false;
    std::string program;

    ~Connection() {
        if (control >= 0) {
            ::close(control); // the renderer kills its children and ends
        }
        if (pid <= 0 || owner != ::getpid()) {
            return;
        }
        // It ends as soon as it sees the socket close; one still ending is left to the system
        // (or to Forget, which waits for a renderer that died).
        int status = 0;
        ::waitpid(pid, &status, WNOHANG);
    }
};

// What the process's users share, and the thread that starts a renderer holds while it runs.
struct RendererProcess::State {
    std::mutex mutex;
    std::condition_variable settled;
    std::shared_ptr<Connection> connection;
    bool starting = false;
    pid_t startedBy = -1; // the process whose thread is starting one
    bool failed = false;
    std::string why = "not started";
};

RendererProcess& RendererProcess::Shared() {
    static RendererProcess process(RendererProgram());
    return process;
}

RendererProcess::RendererProcess(std::string program)
    : program_(std::move(program)), state_(std::make_shared<State>()) {}

pid_t RendererProcess::Pid() {
    const std::lock_guard lock(state_->mutex);
    return state_->connection != nullptr ? state_->connection->pid : -1;
}

RendererProcess::~RendererProcess() = default;

namespace {

// Starts the renderer on `program` and waits for its hello; null with the reason in `why`.
std::shared_ptr<RendererProcess::Connection> StartRenderer(const std::string& program,
                                                           std::string& why) {
    if (program.empty()) {
        why = "no " PIXMORA_RENDERER_NAME;
        return nullptr;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        why = "no socket pair";
        return nullptr;
    }
    Fd ours{pair[0]};
    Fd theirs{pair[1]};
    LaunchPlan plan;
    plan.program = program;
    plan.arguments = {program};
    // Nothing of the caller's environment. gs admits its temporary directory to every program
    // it runs: at start-up, one where nothing can exist (below a device file); each child
    // admits its own private directory.
    plan.environment = {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C", "TMPDIR=/dev/null/none",
                        "TMP=/dev/null/none", "TEMP=/dev/null/none"};
    plan.directory = "/";
    // The renderer itself runs no page; each child lowers these to its job's.
    plan.limits.addressSpace = RLIM_INFINITY;
    plan.limits.cpuSeconds = 365 * 24 * 3600;
    plan.limits.fileSize = RLIM_INFINITY;
    plan.limits.openFiles = 1024;
    // It forks, so it runs without the filter; every child installs it before the page.
    plan.syscallFilter = false;
    plan.networkNamespace = true;
    plan.channel = theirs.fd;
    const Launched launched = Launch(plan);
    if (launched.pid < 0) {
        why = "could not start " + program;
        return nullptr;
    }
    auto connection = std::make_shared<RendererProcess::Connection>();
    connection->pid = launched.pid;
    connection->owner = ::getpid();
    connection->networkNamespace = launched.networkNamespace;
    connection->program = program;
    connection->control = ours.fd;
    ours.fd = -1;
    ::close(theirs.fd);
    theirs.fd = -1;
    const bool ready = WaitReadable(connection->control, Clock::now() + kMostStart) == 1 &&
                       ::recv(connection->control, &connection->hello, sizeof connection->hello,
                              0) == static_cast<ssize_t>(sizeof(Hello)) &&
                       connection->hello.protocol == kZygoteProtocol;
    if (!ready) {
        why = program + " did not start";
        ::kill(launched.pid, SIGKILL);
        return nullptr; // the connection's end reaps it
    }
    return connection;
}

} // namespace

std::shared_ptr<RendererProcess::Connection> RendererProcess::Connect(Clock::duration wait) {
    std::unique_lock lock(state_->mutex);
    State& state = *state_;
    const pid_t self = ::getpid();
    if (state.connection != nullptr && state.connection->owner != self) {
        // A fork of the caller: the renderer is its parent's; this process starts its own.
        state.connection->pid = -1;
        state.connection.reset();
        state.failed = false;
    }
    if (state.starting && state.startedBy != self) {
        state.starting = false; // the thread that was starting one stayed in the parent
    }
    if (state.connection == nullptr && !state.failed && !state.starting) {
        // Started on a thread of its own, so that the wait is bounded.
        state.starting = true;
        state.startedBy = self;
        try {
            std::thread([shared = state_, program = program_] {
                std::string why;
                std::shared_ptr<Connection> started = StartRenderer(program, why);
                const std::lock_guard done(shared->mutex);
                shared->failed = started == nullptr;
                shared->why = std::move(why);
                shared->connection = std::move(started);
                shared->starting = false;
                shared->settled.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            state.starting = false;
            state.failed = true;
            state.why = "no thread to start it";
        }
    }
    state.settled.wait_for(lock, wait, [&state] { return !state.starting; });
    return state.connection;
}

bool RendererProcess::StillRunning(const Connection& connection) {
    // Its end of the control socket closes as it ends, with the job's socket or within moments
    // of it; a warmed copy that died held only its own. A renderer waited for on this path has
    // just lost a job, which is rare.
    pollfd entry{connection.control, 0, 0}; // POLLHUP comes unasked
    return ::poll(&entry, 1, kMostHangUpWaitMs) == 0;
}

void RendererProcess::Forget(const std::shared_ptr<Connection>& connection) {
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->connection == connection) {
            state_->connection.reset();
        }
    }
    // It died, or is dying: reaped here, so that none is left behind as a zombie.
    if (connection->pid > 0 && connection->owner == ::getpid()) {
        for (int i = 0; i < 100; ++i) {
            int status = 0;
            const pid_t r = ::waitpid(connection->pid, &status, WNOHANG);
            if (r == connection->pid || (r < 0 && errno != EINTR)) {
                connection->pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

bool RendererProcess::Ready() {
    return Connect(kMostStart + std::chrono::seconds(1)) != nullptr;
}

bool RendererProcess::Available() {
    return Connect(kMostPageWait) != nullptr;
}

std::string RendererProcess::Describe() {
    const std::shared_ptr<Connection> connection = Connect(kMostStart + std::chrono::seconds(1));
    const std::lock_guard lock(state_->mutex);
    if (connection == nullptr) {
        return state_->why;
    }
    return connection->program + " (interpreter revision " +
           std::to_string(connection->hello.interpreterRevision) + ")";
}

JobResult RendererProcess::Run(const Job& job, int input, int output, int printed) {
    JobResult result;
    const std::vector<char> message = EncodeJob(job);
    if (message.empty()) {
        return result;
    }
    // A renderer found dead at the send is started again once, for this job.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::shared_ptr<Connection> connection =
            Connect(kMostStart + std::chrono::seconds(1));
        if (connection == nullptr) {
            return result;
        }
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
            return result;
        }
        const Fd ours{pair[0]};
        Fd theirs{pair[1]};
        const int fds[4] = {theirs.fd, input, output, printed};
        if (!SendWithDescriptors(connection->control, message.data(), message.size(), fds,
                                 printed >= 0 ? 4 : 3)) {
            Forget(connection);
            continue;
        }
        ::close(theirs.fd);
        theirs.fd = -1;
        result.networkNamespace = connection->networkNamespace;
        const double wait = std::min(job.wallSeconds, 365.0 * 24 * 3600) + kAnswerMarginSeconds;
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(wait));
        // First the fork, then the ending. A renderer that died before it forked the child (it
        // was killed between jobs) did not see the job: a new one is started for it.
        bool forked = false;
        while (true) {
            if (WaitReadable(ours.fd, deadline) != 1) {
                result.ending = JobResult::Ending::Lost;
                return result; // closing our end tells the renderer to kill the child
            }
            const ssize_t n = ::recv(ours.fd, &result.answer, sizeof result.answer, 0);
            if (n != static_cast<ssize_t>(sizeof result.answer) ||
                result.answer.protocol != kZygoteProtocol) {
                break;
            }
            if (result.answer.ended != 0) {
                result.ending = JobResult::Ending::Answered;
                return result;
            }
            forked = true;
        }
        // The socket closed unanswered: the renderer has died, refused a malformed job, or handed
        // the job to its warmed copy as that died. A renderer still running is kept: a job it
        // did not start is asked of it once more.
        if (StillRunning(*connection)) {
            if (!forked) {
                continue;
            }
            result.ending = JobResult::Ending::Died;
            return result;
        }
        Forget(connection);
        if (!forked) {
            continue;
        }
        result.ending = JobResult::Ending::Died;
        return result;
    }
    return result;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
