#include "siblings/pdf/renderer/PageChild.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace Pixmora::Renderer {

namespace {

struct StepReport {
    ChildStep step;
    int32_t error;
};

[[noreturn]] void Fail(int report, ChildStep step) {
    const StepReport failed{step, errno};
    [[maybe_unused]] const ssize_t n = ::write(report, &failed, sizeof failed);
    ::_exit(kSetupFailed);
}

} // namespace

void RunPageChild(Interpreter& interpreter, const Job& job, const JobFiles& files, int report,
                  const std::vector<int>& close,
                  const Kernel::Codecs::Siblings::SyscallFilter& filter) {
    for (const int fd : close) {
        ::close(fd);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) {
        ::sigaction(s, &fallback, nullptr);
    }
    // A renderer that dies takes its pages with it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() == 1) {
        Fail(report, ChildStep::Session);
    }
    if (::setsid() < 0) {
        Fail(report, ChildStep::Session);
    }
    // Standard input, output and error on /dev/null; the input and output keep the numbers
    // they came with (see Interpreter::RunPage).
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0 || ::dup2(devNull, 0) < 0 || ::dup2(devNull, 1) < 0 || ::dup2(devNull, 2) < 0) {
        Fail(report, ChildStep::Descriptors);
    }
    ::close(devNull);
    // The interpreter opens its scratch files in TMPDIR: the private directory.
    if (::chdir(job.directory.c_str()) != 0 || ::setenv("TMPDIR", job.directory.c_str(), 1) != 0 ||
        ::setenv("TMP", job.directory.c_str(), 1) != 0 ||
        ::setenv("TEMP", job.directory.c_str(), 1) != 0) {
        Fail(report, ChildStep::Directory);
    }
    interpreter.AdmitDirectory(job.directory);
    if (!Kernel::Codecs::Siblings::ApplyLimits(job.limits)) {
        Fail(report, ChildStep::Limits);
    }
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        Fail(report, ChildStep::NoNewPrivs);
    }
    // A filter that was wanted where the build has one, but could not be made: no page without it.
    const bool wanted = job.syscallFilter && Kernel::Codecs::Siblings::SyscallFilter::Available();
    if (wanted && (filter.Empty() || !filter.Install())) {
        Fail(report, ChildStep::Filter);
    }
    ::close(report);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int status =
        job.kind == Kernel::Codecs::Siblings::JobKind::Pass
            ? interpreter.RunPass(job.text, files.input, files.output)
            : interpreter.RunPage(job.text, files.input, files.output, files.printed);
    ::_exit(status);
}

} // namespace Pixmora::Renderer
