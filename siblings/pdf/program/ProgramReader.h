#pragma once

#include "siblings/pdf/page/DscComments.h"
#include "siblings/pdf/program/Evaluator.h"
#include "siblings/pdf/program/Matrix.h"
#include "siblings/pdf/raster/ImagePlan.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Pixmora::Kernel::Codecs {
class StreamReader;
}

namespace Pixmora::Kernel::Codecs::Siblings::Program {

// The placement of an image whose samples map to the page by `imageToPage` (y up): a turn by a
// multiple of 90 degrees and an optional mirror, at any scale. False for any other mapping (a
// slant, a turn between the quarters).
bool PlacementOf(const Matrix& imageToPage, Raster::Placement& placement);

// The white the page leaves around the picture, in the picture's pixels (its delivered rows and
// columns, the page's way up): an image that covers only part of the bounding box.
struct PageMargins {
    uint32_t left = 0, top = 0, right = 0, bottom = 0;
    bool Any() const { return left != 0 || top != 0 || right != 0 || bottom != 0; }
};

// Reads the PostScript program of `reader` without rendering it: true, with `bands` filled, when
// the page paints exactly one picture (one image, or an upright picture in bands of rows), nothing
// else, axis-aligned and inside the bounding box of `facts` (which it must give), so that the
// image's own samples are the picture. An image that leaves more of the box than its rounding to
// whole points unpainted is taken when `margins` is given and the box lies on the image's pixel
// grid (the page is then the box at the image's resolution, white around the image). False for
// anything else: the file is for the renderer, and `declineReason` (when given) says why.
bool ReadImagePlan(StreamReader& reader, const PostScriptFacts& facts,
                   std::vector<Raster::ImagePlan>& bands, const EvaluatorLimits& limits = {},
                   std::string* declineReason = nullptr, PageMargins* margins = nullptr);

// The operator a decline's `reason` names when the reader stopped at one the interpreter has and
// the evaluator does not emulate ("operator 'show' paints text": "show"): the program ran as far
// as that operator. Empty for every other reason.
std::string_view UnemulatedStop(std::string_view reason);

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
