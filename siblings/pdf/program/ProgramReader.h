#pragma once

#include "siblings/pdf/page/DscComments.h"
#include "siblings/pdf/program/Evaluator.h"
#include "siblings/pdf/program/Matrix.h"
#include "siblings/pdf/raster/ImagePlan.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Pixmora::Kernel::Codecs {
class StreamReader;
}

namespace Pixmora::Kernel::Codecs::Siblings::Program {

// The placement of an image whose samples map to the page by `imageToPage` (y up): a turn by a
// multiple of 90 degrees and an optional mirror, at any scale. False for any other mapping (a
// slant, a turn between the quarters).
bool PlacementOf(const Matrix& imageToPage, Raster::Placement& placement);

// Reads the PostScript program of `reader` without rendering it: true, with `bands` filled, when
// the page paints exactly one picture (one image, or an upright picture in bands of rows), nothing
// else, axis-aligned and wholly inside the bounding box of `facts` (which it must give), so that
// the image's own samples are the picture. False for anything else: the file is for the renderer,
// and `declineReason` (when given) says why in a few words.
bool ReadImagePlan(StreamReader& reader, const PostScriptFacts& facts,
                   std::vector<Raster::ImagePlan>& bands, const EvaluatorLimits& limits = {},
                   std::string* declineReason = nullptr);

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
