#pragma once

#include <cstdint>
#include <string>

namespace Pixmora::Kernel::Codecs::Siblings {

// How one renderer run ended, from wait4: for messages, tests and measurements.
struct RenderOutcome {
    int32_t result = 0;
    bool started = false;   // a child was started
    bool waitedOut = false; // the time limit passed while waiting for a renderer slot
    bool timedOut = false;  // killed at the time limit
    int exitCode = -1;      // when it exited
    int signal = 0;         // the signal that ended it, when one did
    long peakKiB = 0;       // its largest resident set (ru_maxrss)
    double cpuSeconds = 0;  // user and system time
    double wallSeconds = 0; // from the start of the load's wait to the reaping
    bool syscallFilter = false;
    bool networkNamespace = false;
    bool zygote = false;       // run by the renderer process, not a gs started for it
    bool rendererDied = false; // the renderer process died while the page ran
    bool warmed = false;       // forked from the renderer's warmed interpreter
    bool memoryLimit = false;  // the interpreter ran out of its address space

    // "exit 1", "SIGXCPU (CPU limit)", "killed at the time limit", "the renderer process died",
    // ...
    std::string Ending() const;
};

// The last outcome of RunGhostscript on the calling thread, within the PostScript codec's
// current describe or load (each starts from "not started").
const RenderOutcome& LastRenderOutcome();
void RecordRenderOutcome(const RenderOutcome& outcome);

} // namespace Pixmora::Kernel::Codecs::Siblings
