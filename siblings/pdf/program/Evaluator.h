#pragma once

#include "siblings/pdf/program/Matrix.h"
#include "siblings/pdf/raster/ImagePlan.h"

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

// Runs the PostScript program of `reader` from its start with a small bounded evaluator (not an
// interpreter: it knows the setup operators raster writers emit, the matrix and colour operators,
// and the image operators) and returns the one image it paints. Throws Declined when the program
// does anything else that could show on the page, uses anything the evaluator does not know, or
// passes a bound (steps, stack and string sizes, nesting).
PaintedImage EvaluateProgram(StreamReader& reader);

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
