#pragma once

#include <cstdint>
#include <string>

namespace Pixmora::Kernel::Codecs::Siblings {

// One page of PostScript to render with Ghostscript into a binary PPM file.
struct RenderRequest {
    std::string input;  // the PostScript file
    std::string output; // the PPM file to write
    uint32_t width = 0; // the page in pixels
    uint32_t height = 0;
    double dpi = 72;
    double originX = 0; // the box's lower left corner in points, moved to the page's
    double originY = 0;
    double timeLimitSeconds = 30;
};

// The program run: PIXMORA_GHOSTSCRIPT when set, else "gs" on the PATH.
std::string GhostscriptProgram();

// Runs Ghostscript as a child process in a process group of its own, with -dSAFER, no shell, no
// standard input and its output thrown away; the first page only. A PostScript program can loop
// forever and an interpreter inside our process could not be stopped: after the time limit the
// whole group is killed and reaped. RESULT_SUCCESS when gs ended with status 0, RESULT_TIMEOUT
// when it was killed for time, RESULT_RENDERER when it could not be started, failed or crashed.
int32_t RunGhostscript(const RenderRequest& request);

} // namespace Pixmora::Kernel::Codecs::Siblings
