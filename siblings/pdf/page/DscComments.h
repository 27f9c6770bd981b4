#pragma once

#include "support/StreamReader.h"

#include <array>
#include <cstdint>

namespace Pixmora::Kernel::Codecs::Siblings {

// What the document structuring comments of a PostScript file say about its picture.
struct PostScriptFacts {
    bool hasBox = false;
    double llx = 0; // the bounding box in points: %%HiResBoundingBox, else %%BoundingBox
    double lly = 0;
    double urx = 0;
    double ury = 0;
    int32_t pages = 0; // %%Pages, 0 when not given
    // The first line says EPS ("%!PS-Adobe-" and "EPSF" after it): the renderer then shows the
    // page at the end of a program that never calls showpage, as EPS files need not.
    bool epsHeader = false;
    // A %%BoundingBox or %%HiResBoundingBox comment that does not read as four numbers: the
    // renderer, cropping to it, stops at an error.
    bool boxUnreadable = false;
    // %%BoundingBox alone, lower left and upper right, for a page cropped to it instead
    bool hasIntegerBox = false;
    std::array<double, 4> integerBox{};
};

// Reads the header comments of the PostScript text at the stream's start and, for a box or a
// page count given as "(atend)", the trailer's. RESULT_NOT_RECOGNISED when the text does not open
// with "%!" (or "%%!"); else RESULT_SUCCESS, with `facts.hasBox` false when no box is given. The
// text is read line by line with a fixed buffer; it is read past the header only for "(atend)",
// up to the outermost %%EOF or the end of the stream.
int32_t ReadPostScriptFacts(StreamReader& reader, PostScriptFacts& facts);

} // namespace Pixmora::Kernel::Codecs::Siblings
