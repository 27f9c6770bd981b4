#pragma once

#include <string>

namespace Pixmora::Kernel::Codecs::Siblings {

// The protections a renderer started now runs under.
struct SandboxFeatures {
    bool limits = true;            // address space, CPU, file size, open files, no core files
    bool noNewPrivs = true;        // PR_SET_NO_NEW_PRIVS
    bool seccomp = false;          // the system-call filter (built with libseccomp)
    bool networkNamespace = false; // where the system allows one
};

SandboxFeatures SandboxInForce();

// "rlimits, no-new-privs, seccomp, netns": the names of those in force, in that order.
std::string SandboxReport();

} // namespace Pixmora::Kernel::Codecs::Siblings
