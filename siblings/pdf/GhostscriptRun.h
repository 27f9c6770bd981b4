#pragma once

#include <cstdint>
#include <string>

namespace Pixmora::Kernel::Codecs::Siblings {

// One page of PostScript to render with Ghostscript into a binary PPM or a PNG file, as
// MethodFor(antialias, alpha, width, height) says (siblings/pdf/RenderMethod.h).
struct RenderRequest {
    std::string input;  // the PostScript file
    std::string output; // the PPM or PNG file to write
    uint32_t width = 0; // the page in pixels
    uint32_t height = 0;
    double dpi = 72;
    double originX = 0; // the box's lower left corner in points, moved to the page's
    double originY = 0;
    double timeLimitSeconds = 30;             // waiting for a renderer slot and running
    std::string directory;                    // the renderer's working and temporary directory
    uint64_t memoryLimit = uint64_t{1} << 30; // address space beside the page's bitmap
    uint32_t antialias = 4;                   // samples a pixel across: 1, 2 or 4
    bool alpha = false;                       // RGBA on a transparent background
    // A pass that draws nothing (-dNODISPLAY): the prologue runs before the file, and gs's
    // standard output goes to the new file `standardOutput`, at most kMostPassOutput bytes.
    std::string prologue;
    std::string standardOutput;
    // A render that is watched: this runs after the page's set-up and before the file, and what
    // it prints goes to the new file `standardOutput` (ImagePlacement's report of the page).
    std::string watch;
    // The device a pass draws on instead of none (-dNODISPLAY): "bbox" for the bounding box,
    // "pdfwrite" for a PDF file. A pass with a device needs no prologue.
    std::string passDevice;
    // The file the pass's device writes (-sOutputFile), at most passOutputBytes, its page the
    // file's bounding box (-dEPSCrop); empty for none.
    std::string passOutput;
    uint64_t passOutputBytes = 0;
    // A pass that runs every page (the bounding boxes of each): else only the first.
    bool passAllPages = false;
};

constexpr uint64_t kMostPassOutput = 64 << 10;

// The program run: PIXMORA_GHOSTSCRIPT when set, else "gs" on the PATH.
std::string GhostscriptProgram();

// Runs Ghostscript as a child process in a session and process group of its own, with -dSAFER,
// no shell, no standard input and its output thrown away (or, for a pass, kept in a file); the
// first page only. A PostScript program can loop forever or ask for any amount of memory, and an
// interpreter inside our process could not be stopped: the child runs under resource limits,
// no_new_privs and a system-call filter (siblings/pdf/render/), with a fixed environment whose
// temporary directory is `directory`, and after the time limit the whole group is killed and
// reaped. At most CodecSettings::MaxRenderers run at once. RESULT_SUCCESS when gs ended with status
// 0, RESULT_TIMEOUT when it was killed for time or no slot came free in time, RESULT_RENDERER when
// it could not be started, failed or crashed. The outcome is kept in LastRenderOutcome().
int32_t RunGhostscript(const RenderRequest& request);

} // namespace Pixmora::Kernel::Codecs::Siblings
