#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings {

// How Ghostscript draws a page for an anti-aliasing level and background. Anti-aliasing draws the
// page `factor` times larger in each direction and lets gs's downscaler average each factor x
// factor block (-dDownScaleFactor): 4 gives 17 levels at an edge. On a page of many thin strokes
// that costs a few times the plain render, where gs's own -dGraphicsAlphaBits=4 costs more than ten
// times (bench/compare-peers measures both). Only gs's PNG devices scale down, and only its
// pngalpha device keeps the page's opacity; a plain page without anti-aliasing stays PPM, which
// costs no compression, and an anti-aliased page without alpha comes from gs's tiffscaled24
// device, uncompressed, where the build has libtiff (the same pixels as png16m's).
struct RenderMethod {
    uint32_t factor = 1; // drawn this many times larger in each direction, then scaled down
    bool alpha = false;  // RGBA on a transparent background
    bool png = false;    // the output file is PNG (else binary PPM or, with `tiff`, TIFF)
    bool tiff = false;   // the output file is uncompressed TIFF
    uint32_t width = 0;  // the page delivered, in pixels
    uint32_t height = 0;
};

// The method for `antialias` (1, 2 or 4 samples a pixel across; others as the nearest) on a page
// of `width` x `height` pixels. A page too wide or tall to draw larger in gs's int sizes is drawn
// at the largest factor that fits.
RenderMethod MethodFor(uint32_t antialias, bool alpha, uint32_t width, uint32_t height);

// The gs arguments for the device, its resolution (`dpi` is the delivered page's), its size and
// where the page is drawn.
std::vector<std::string> DeviceArguments(const RenderMethod& method, double dpi);

// The same device for an interpreter that is already running (the renderer process): the
// parameters as PostScript key-value pairs, then finding the device, putting them into it and
// making it current, ended by a newline. The renderer puts "mark /OutputFile (...)" before it.
std::string DevicePostScript(const RenderMethod& method, double dpi);

// The most bytes the output file can have.
uint64_t OutputBytes(const RenderMethod& method);

// The memory gs may take for the page drawn whole in one bitmap, beyond the delivered page's;
// 0 when the method keeps gs's own choice (the plain PPM page) or the page is drawn in bands.
uint64_t DrawingBytes(const RenderMethod& method);

// A number for the gs command line, with a point whatever the process's locale.
std::string GsNumber(double value);

} // namespace Pixmora::Kernel::Codecs::Siblings
