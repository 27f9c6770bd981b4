#pragma once

// Files of a fixed byte pattern, for the tests of sections and windows.

#include <cstdint>
#include <vector>

namespace Pixmora::Tests {

// The byte at `position`: it differs from its neighbours and repeats only every 256 bytes, so
// bytes read from the wrong place show.
inline uint8_t PatternByte(uint64_t position) {
    return static_cast<uint8_t>((position * 13 + 5) % 256);
}

// `count` bytes of the pattern from `from` on.
inline std::vector<uint8_t> PatternBytes(uint64_t from, uint64_t count) {
    std::vector<uint8_t> bytes;
    bytes.reserve(count);
    for (uint64_t i = from; i < from + count; ++i) {
        bytes.push_back(PatternByte(i));
    }
    return bytes;
}

} // namespace Pixmora::Tests
