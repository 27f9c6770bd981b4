#pragma once

#include "siblings/pdf/program/Matrix.h"
#include "siblings/pdf/raster/ImagePlan.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace Pixmora::Kernel::Codecs {
class StreamReader;
}

namespace Pixmora::Kernel::Codecs::Siblings::Program {

// What the evaluator found: the one picture the page paints, with its placement still as a
// matrix.
struct PaintedImage {
    // The image, or the bands of one picture painted a few rows at a time, top band first, each
    // with data of its own: everything but `placement`.
    std::vector<Raster::ImagePlan> bands;
    // Image space of the first band (the samples, x along a row, y down the rows) to the default
    // user space (points, y up): the inverse of the image matrix followed by the current matrix
    // at the image. The bands below continue it.
    Matrix imageToPage;
    // Whether the program showed the page itself (showpage) after the image.
    bool shown = false;
};

// What one evaluation may cost. Every operation is charged by the work it does (a step, an
// element rolled or copied, 16 bytes compared, copied or scanned, a dictionary entry walked), and
// the whole program gets one budget: `baseWork` plus `workPerByte` for each byte of the file, so
// that a program of a few KB is read in a fraction of a second whatever it does. Past the budget
// or the deadline the page is declined.
struct EvaluatorLimits {
    uint64_t baseWork = 250'000;
    uint64_t workPerByte = 16;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // The largest resolution of a picture the file's own image sets (samples per inch along
    // either axis); 0 for none.
    double mostDpi = 0;
    // A load of the picture follows: image data decoded while its end is found is kept for it.
    bool keepData = false;
};

// Runs the PostScript program of `reader` from its start with a small bounded evaluator (not an
// interpreter: it knows the setup operators raster writers emit, the matrix and colour operators,
// and the image operators) and returns the one image it paints. Throws Declined when the program
// does anything else that could show on the page, uses anything the evaluator does not know, or
// passes a bound (work, time, stack and string sizes, nesting).
PaintedImage EvaluateProgram(StreamReader& reader, const EvaluatorLimits& limits = {});

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
