#pragma once

#include <array>
#include <cstdint>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// The start of a byte-class table for a filter that reads text: every byte `other`, the six
// white-space characters (space, newline, return, tab, form feed, NUL) `white`. Each filter then
// marks its own digits and marks.
constexpr std::array<uint8_t, 256> TextClasses(uint8_t other, uint8_t white) {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        t[c] = other;
    }
    for (int c : {' ', '\n', '\r', '\t', '\f', '\0'}) {
        t[c] = white;
    }
    return t;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
