#pragma once

#include "siblings/pdf/program/Matrix.h"
#include "siblings/pdf/raster/ImagePlan.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs::Siblings {
class StreamReader;
}

namespace Pixmora::Kernel::Codecs::Siblings::Program {

// What the evaluator found: the one image the page paints, with its placement still as a matrix.
struct PaintedImage {
    Raster::ImagePlan plan; // everything but `placement`
    // Image space (the samples, x along a row, y down the rows) to the default user space (points,
    // y up): the inverse of the image matrix followed by the current matrix at the image.
    Matrix imageToPage;
    // The data's first byte and the first byte after it.
    uint64_t dataStart = 0;
    uint64_t dataEnd = 0;
};

// Runs the PostScript program of `reader` from its start with a small bounded evaluator (not an
// interpreter: it knows the setup operators raster writers emit, the matrix and colour operators,
// and the image operators) and returns the one image it paints. Throws Declined when the program
// does anything else that could show on the page, uses anything the evaluator does not know, or
// passes a bound (steps, stack and string sizes, nesting).
PaintedImage EvaluateProgram(StreamReader& reader);

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
