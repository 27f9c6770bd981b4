#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace PixmoraTest {

// The raster EPS layout the codec's writer makes, written out here by hand: the prologue for a
// picture of `width` x `height` pixels, then `data` (the hexadecimal rows and anything after).
inline std::string RasterEpsPrologue(uint32_t width, uint32_t height) {
    // 96 pixels per inch drawn at 72 points per inch.
    const auto points = [](uint32_t pixels) {
        return static_cast<int32_t>(static_cast<float>(pixels) * 72.0 / 96.0);
    };
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    const std::string pw = std::to_string(points(width));
    const std::string ph = std::to_string(points(height));
    const std::vector<std::string> lines = {
        "%!PS-Adobe-3.0 EPSF-3.0",
        "%%TemplateBox:0 0 " + w + " " + h,
        "%%BoundingBox: 0 0 " + pw + " " + ph,
        "%%PageOrigin:0 0",
        "/width " + w + " def",
        "/height " + h + " def",
        "/pixwidth " + pw + " def",
        "/pixheight " + ph + " def",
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
    };
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

inline const char* const RASTER_EPS_TRAILER = "%%Trailer\r\nshowpage\r\n";

} // namespace PixmoraTest
