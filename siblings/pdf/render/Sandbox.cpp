/*
 * Works out which protections a renderer started now gets: two keep their fixed defaults, the
 * other two are asked for afresh on each call, and the text report is made from that same answer.
 */
#include "siblings/pdf/render/Sandbox.h"

#include "siblings/pdf/render/NetworkNamespace.h"
#include "siblings/pdf/render/SyscallFilter.h"

namespace Pixmora::Kernel::Codecs::Siblings {

SandboxFeatures SandboxInForce() {
    SandboxFeatures features;
    // Support in the build is not enough, since the process-wide switch can still turn the filter
    // off.
    features.seccomp = SyscallFilter::Available() && SyscallFilterWanted();
    features.networkNamespace = NetworkNamespaceAvailable();
    return features;
}

std::string SandboxReport() {
    const SandboxFeatures features = SandboxInForce();
    std::string report;
    const auto add = [&report](bool on, const char* name) {
        if (on) {
            report += report.empty() ? "" : ", ";
            report += name;
        }
    };
    add(features.limits, "rlimits");
    add(features.noNewPrivs, "no-new-privs");
    add(features.seccomp, "seccomp");
    add(features.networkNamespace, "netns");
    return report;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
