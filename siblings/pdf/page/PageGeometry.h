#pragma once

#include "siblings/pdf/page/DscComments.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs::Siblings {

// The page a PostScript picture is rendered on: its box in points and its size in pixels.
struct PageGeometry {
    double llx = 0;
    double lly = 0;
    double dpi = 72;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The largest resolution anything is rendered at, far past any real use: a bound keeps every
// later product finite.
inline constexpr double kMostDpi = 100000;

// The resolution PostScript is rendered at: CodecSettings::RenderDpi, or 72 when that is not a
// usable number.
double RenderingDpi();

// The settings' bound on a resolution the file chooses (CodecSettings::PictureMaxDpi, at least a
// page's worth).
double MostPictureDpi();

// The page for `facts` at `dpi`: the bounding box, or a US Letter page (612 x 792 points) for a
// file that gives none, each side rounded to
// the nearest whole pixel (at least one). RESULT_FORMAT for a box without
// area or too large to count in pixels.
int32_t PageFor(const PostScriptFacts& facts, double dpi, PageGeometry& page);

// The facts with the box the settings choose: %%BoundingBox when RenderIntegerBox asks for it
// and the file gives one, else the box ReadPostScriptFacts chose.
PostScriptFacts WithChosenBox(const PostScriptFacts& facts);

// The page the kernel's settings ask for: cropped to %%BoundingBox when
// CodecSettings::RenderIntegerBox says so and the file gives one (else as PageFor), and fitted
// into CodecSettings::RenderFitWidth x RenderFitHeight pixels keeping its aspect when those are
// set, else at RenderingDpi times CodecSettings::RenderScale (at most 100000 dpi; a scale that is
// no positive number counts as 1). A fitted page is that size on its
// limiting side and at most that on the other. Results as PageFor.
int32_t PageForSettings(const PostScriptFacts& facts, PageGeometry& page);

} // namespace Pixmora::Kernel::Codecs::Siblings
