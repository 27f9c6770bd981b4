#pragma once

#include <string>

namespace PixmoraTest {

// The raster EPS of a 2 x 2 picture whose top row is 00 FF and bottom row 80 0A, line by line.
inline const char* const TWO_BY_TWO_EPS_LINES[] = {
    "%!PS-Adobe-3.0 EPSF-3.0",
    "%%TemplateBox:0 0 2 2",
    "%%BoundingBox: 0 0 1 1",
    "%%PageOrigin:0 0",
    "/width 2 def",
    "/height 2 def",
    "/pixwidth 1 def",
    "/pixheight 1 def",
    "/picstr width string def",
    "/dopic {",
    "gsave",
    "width height 8",
    "[width 0 0 height neg 0 height]",
    "{currentfile picstr readhexstring pop}",
    "image",
    "grestore",
    "} def",
    "pixwidth pixheight scale",
    "dopic",
    "00FF",
    "800A",
    "%%Trailer",
    "showpage",
};

inline std::string TwoByTwoEps() {
    std::string text;
    for (const char* line : TWO_BY_TWO_EPS_LINES) {
        text += line;
        text += "\r\n";
    }
    return text;
}

} // namespace PixmoraTest
