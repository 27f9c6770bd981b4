/*
 * Builds raster EPS text in two steps: a layout becomes a list of prologue lines, and a separate
 * function joins them with CR LF. Callers can thus change or add lines before joining. The 2 x 2
 * picture takes the same path, with its hex rows and trailer appended to the prologue.
 */
#include "tests/support/RasterEps.h"

namespace Pixmora::Tests {

namespace {

// 96 pixels per inch drawn at 72 points per inch.
int32_t Points(uint32_t pixels) {
    // The cast drops the fraction: 2 pixels give 1.5, hence 1 point, and a single pixel gives 0.
    return static_cast<int32_t>(static_cast<float>(pixels) * 72.0 / 96.0);
}

} // namespace

std::vector<std::string> RasterEpsPrologueLines(const RasterEpsLayout& layout) {
    const std::string w = std::to_string(layout.width);
    const std::string h = std::to_string(layout.height);
    const std::string pw = std::to_string(Points(layout.width));
    const std::string ph = std::to_string(Points(layout.height));
    std::vector<std::string> lines = {"%!PS-Adobe-3.0 EPSF-3.0"};
    if (layout.writerComments) {
        lines.push_back("%%TemplateBox:0 0 " + w + " " + h);
    }
    lines.push_back("%%BoundingBox: 0 0 " + pw + " " + ph);
    if (layout.writerComments) {
        lines.push_back("%%PageOrigin:0 0");
    }
    // Order matters: width is defined before picstr, whose default length is that name, and dopic
    // comes last because currentfile reads the hex samples that follow it. The negative height in
    // the matrix puts the first row read at the top.
    const std::vector<std::string> rest = {
        "/width " + w + " def",
        "/height " + h + " def",
        "/pixwidth " + pw + " def",
        "/pixheight " + ph + " def",
        "/picstr " + layout.picstr + " string def",
        "/dopic {",
        "gsave",
        "width height " + std::to_string(layout.sampleBits),
        "[width 0 0 height neg 0 height]",
        "{currentfile picstr readhexstring pop}",
        layout.imageCall,
        "grestore",
        "} def",
        "pixwidth pixheight scale",
        "dopic",
    };
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

std::string JoinRasterEpsLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

std::string RasterEpsPrologue(uint32_t width, uint32_t height) {
    RasterEpsLayout layout;
    layout.width = width;
    layout.height = height;
    return JoinRasterEpsLines(RasterEpsPrologueLines(layout));
}

std::vector<std::string> TwoByTwoEpsLines() {
    RasterEpsLayout layout;
    layout.width = 2;
    layout.height = 2;
    std::vector<std::string> lines = RasterEpsPrologueLines(layout);
    for (const char* line : {"00FF", "800A", "%%Trailer", "showpage"}) {
        lines.emplace_back(line);
    }
    return lines;
}

std::string TwoByTwoEps() {
    return JoinRasterEpsLines(TwoByTwoEpsLines());
}

} // namespace Pixmora::Tests
