#pragma once

#include "siblings/pdf/render/ChildLimits.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings {

// How the renderer is started: everything the child needs, prepared before the fork, because
// between fork and exec a child of a threaded process may only make async-signal-safe calls.
struct LaunchPlan {
    std::string program; // a path, as FindProgram gives it
    std::vector<std::string> arguments;
    std::vector<std::string> environment; // the whole of it, NAME=value
    std::string directory;                // the working directory
    ChildLimits limits;
    bool syscallFilter = true;
    bool networkNamespace = true;
    int standardOutput = -1; // a descriptor for the child's standard output; -1: /dev/null
    int channel = -1;        // a descriptor the child gets as kZygoteChannelFd (3); -1: none
};

struct Launched {
    pid_t pid = -1; // -1 when the child could not be started (and is already reaped)
    bool syscallFilter = false;
    bool networkNamespace = false;
};

// Forks and, in the child: default signal actions, a session and process group of its own
// (whose id is the child's), /dev/null for standard input, output (unless the plan gives a
// descriptor for it) and error, the plan's channel on descriptor 3 and no other descriptor, a
// network namespace where the system allows one, the working directory, the limits, no_new_privs,
// the system-call filter, then exec. Returns once the exec happened or the child failed before it
// (a pipe closed on exec tells which); the group then exists.
Launched Launch(const LaunchPlan& plan);

// `name` itself when it holds a '/', else the first executable file of that name on PATH; empty
// when there is none.
std::string FindProgram(const std::string& name);

} // namespace Pixmora::Kernel::Codecs::Siblings
