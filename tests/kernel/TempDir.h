#pragma once

#include "tests/support/TempDir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Pixmora::Kernel::Testing {

using Pixmora::Tests::TempDir;

inline std::vector<uint8_t> ReadAll(const std::string& path) {
    return Pixmora::Tests::ReadFileBytes(path);
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    Pixmora::Tests::WriteFileBytes(path, bytes);
}

// Bytes that differ from their neighbours and from a shifted copy, so misplaced data shows.
inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed = 1) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 12345u;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

} // namespace Pixmora::Kernel::Testing
