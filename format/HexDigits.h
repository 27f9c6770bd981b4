#pragma once

#include <array>
#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// The two upper-case hexadecimal digits of every byte, high nibble first, so that encoding a row
// is one table look-up and one two-byte copy per sample.
struct EpsHexPair {
    char high;
    char low;
};

constexpr EpsHexPair EpsHexDigitsOf(uint8_t b) {
    const int high = b >> 4;
    const int low = b % 16;
    // The letters A to F are codes 65 to 70 (55 + 10 .. 55 + 15); digits are 48 + 0 .. 48 + 9.
    return EpsHexPair{static_cast<char>((b & 0xF0) > 0x90 ? high + 55 : high + 48),
                      static_cast<char>(low > 9 ? low + 55 : low + 48)};
}

inline constexpr std::array<EpsHexPair, 256> EPS_HEX_DIGITS = [] {
    std::array<EpsHexPair, 256> table{};
    for (int b = 0; b < 256; ++b) {
        table[static_cast<size_t>(b)] = EpsHexDigitsOf(static_cast<uint8_t>(b));
    }
    return table;
}();

} // namespace Pixmora::Kernel::Codecs
