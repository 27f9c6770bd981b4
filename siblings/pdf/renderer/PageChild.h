#pragma once

#include "siblings/pdf/render/SyscallFilter.h"
#include "siblings/pdf/render/ZygoteProtocol.h"
#include "siblings/pdf/renderer/Interpreter.h"

#include <vector>

namespace Pixmora::Renderer {

using Kernel::Codecs::Siblings::ChildStep;
using Kernel::Codecs::Siblings::Job;

// A job's files in the child, by the numbers they arrived with: `printed` takes what the
// interpreter prints (-1: nothing is kept).
struct JobFiles {
    int input = -1;
    int output = -1;
    int printed = -1;
};

// The child of one job, right after the fork: a session and process group of its own, /dev/null
// for standard input, output and error, no descriptor of the renderer's (`close` lists them), the
// private directory as its working and temporary directory, the job's limits, no_new_privs and the
// system-call filter (which admits no execve and no new process), then the page. Never returns; a
// failed step exits with 125 after telling `report` which step it was.
[[noreturn]] void RunPageChild(Interpreter& interpreter, const Job& job, const JobFiles& files,
                               int report, const std::vector<int>& close,
                               const Kernel::Codecs::Siblings::SyscallFilter& filter);

// The exit status of a child whose set-up failed.
constexpr int kSetupFailed = 125;

} // namespace Pixmora::Renderer
