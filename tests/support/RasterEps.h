#pragma once

// The one builder of raster EPS text in the tests and benchmarks: the layout the codec's writer
// makes, written out here by hand so that a test of the writer or the reader does not take its
// expectation from the code under test.

#include <cstdint>
#include <string>
#include <vector>

namespace Pixmora::Tests {

struct RasterEpsLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    // The writer's own comments (%%TemplateBox, %%PageOrigin); files it does not write itself,
    // of other depths, have none.
    bool writerComments = true;
    int sampleBits = 8;
    std::string picstr = "width"; // the length of the row string: a name or a number
    std::string imageCall = "image";
};

// The prologue's lines, up to and including "dopic".
std::vector<std::string> RasterEpsPrologueLines(const RasterEpsLayout& layout);
// The lines ended by CR LF, as the writer ends them.
std::string JoinRasterEpsLines(const std::vector<std::string>& lines);
// The writer's prologue for an 8-bit grey picture of `width` x `height` pixels.
std::string RasterEpsPrologue(uint32_t width, uint32_t height);

inline const char* const RASTER_EPS_TRAILER = "%%Trailer\r\nshowpage\r\n";

// The raster EPS of a 2 x 2 picture whose top row is 00 FF and bottom row 80 0A, line by line,
// and as the writer writes it.
std::vector<std::string> TwoByTwoEpsLines();
std::string TwoByTwoEps();

} // namespace Pixmora::Tests
