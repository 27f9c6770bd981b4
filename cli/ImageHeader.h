#pragma once

#include <cstdint>
#include <string>

namespace PixmoraCli {

// What the command's own readers tell of a PNG or PNM file without reading its pixels.
struct ImageHeader {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0; // of the bitmap the reader loads it into
    std::string compression;
};

} // namespace PixmoraCli
