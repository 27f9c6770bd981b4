#pragma once

#include "siblings/pdf/render/SyscallFilter.h"
#include "siblings/pdf/render/ZygoteProtocol.h"
#include "siblings/pdf/renderer/Interpreter.h"

#include <vector>

namespace Pixmora::Renderer {

using Kernel::Codecs::Siblings::ChildStep;
using Kernel::Codecs::Siblings::Job;

// The child of one job, right after the fork: a session and process group of its own, /dev/null
// for standard input, output and error, no descriptor of the renderer's (`close` lists them), the
// private directory as its working and temporary directory, the job's limits, no_new_privs and the
// system-call filter (which admits no execve and no new process), then the page. Never returns; a
// failed step exits with 125 after telling `report` which step it was.
[[noreturn]] void RunPageChild(Interpreter& interpreter, const Job& job, int input, int output,
                               int report, const std::vector<int>& close,
                               const Kernel::Codecs::Siblings::SyscallFilter& filter);

// The exit status of a child whose set-up failed.
constexpr int kSetupFailed = 125;

} // namespace Pixmora::Renderer
