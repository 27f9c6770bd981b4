/*
 * Keeps the last renderer outcome separately for each thread and turns an outcome into a short
 * text for messages.
 */
#include "siblings/pdf/render/RenderOutcome.h"

#include <signal.h>

#include <cstring>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {
thread_local RenderOutcome lastOutcome;
} // namespace

std::string RenderOutcome::Ending() const {
    if (waitedOut) {
        return "not started: no renderer slot within the time limit";
    }
    if (!started) {
        return "not started";
    }
    if (rendererDied) {
        return "the renderer process died";
    }
    // Asked before the signal, since a process killed at the time limit may also have a signal
    // recorded, and the cause says more.
    if (timedOut) {
        return "killed at the time limit";
    }
    if (memoryLimit) {
        return "out of memory (address-space limit)";
    }
    if (signal != 0) {
        // The name comes without its prefix, as "XCPU", and is null for an unknown number, which
        // gives "SIG?".
        const char* name = sigabbrev_np(signal);
        std::string text = std::string("SIG") + (name != nullptr ? name : "?");
        if (signal == SIGXCPU) {
            text += " (CPU limit)";
        } else if (signal == SIGXFSZ) {
            text += " (file size limit)";
        }
        return text;
    }
    return "exit " + std::to_string(exitCode);
}

const RenderOutcome& LastRenderOutcome() {
    return lastOutcome;
}

void RecordRenderOutcome(const RenderOutcome& outcome) {
    lastOutcome = outcome;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
