#pragma once

#include "siblings/pdf/program/Matrix.h"
#include "siblings/pdf/raster/ImagePlan.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

// The current colour: a device space with its components, or an indexed space over one.
struct Color {
    Raster::ColorSpace space = Raster::ColorSpace::Gray;
    Raster::ColorSpace base = Raster::ColorSpace::Gray;
    int hival = 0;
    std::vector<uint8_t> lookup;
    std::array<double, 4> value{0, 0, 0, 0};
};

// The current colour as 8-bit RGB (an image mask's paint); Declined for an indexed colour.
std::array<uint8_t, 3> RgbOf(const Color& color);

// A rectangle on the page, in default user space.
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The current path while it can still be a rectangle to clip to: its points on the page.
struct Path {
    std::vector<std::array<double, 2>> points;
    bool open = false;   // a current point exists
    bool simple = true;  // one subpath of straight lines so far
    double x = 0, y = 0; // the current point in user space
};

struct Graphics {
    Matrix ctm;
    Color color;
    bool clipped = false;
    Box clip;
    Path path;
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
