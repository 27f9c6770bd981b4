#pragma once

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Eight bytes at a time, as a 64-bit word loaded in memory order (little-endian: byte i in bits
// 8i to 8i + 7). Each test sets the high bit of every byte that passes it, exactly: no borrow
// or carry crosses from one byte into the next.
inline constexpr uint64_t EACH_BYTE = 0x0101010101010101ull;
inline constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;
inline constexpr uint64_t LOW_BITS = 0x7f7f7f7f7f7f7f7full;

constexpr uint64_t BytesBelow(uint64_t word, uint8_t limit) { // limit at most 0x80
    return ~(((word & LOW_BITS) + (0x80u - limit) * EACH_BYTE) | word) & HIGH_BITS;
}
constexpr uint64_t BytesEqual(uint64_t word, uint8_t value) {
    return BytesBelow(word ^ (value * EACH_BYTE), 1);
}

// Of a word holding 0 or 1 in each byte: how many bytes hold 1, and the sum of their indices.
// Byte j of the first product counts the ones among bytes 0 to j (at most 8) and the second
// product's top byte adds those counts (at most 36), so no sum carries into the next byte.
struct ByteFlagSums {
    uint64_t count;
    uint64_t indexSum;
};
constexpr ByteFlagSums SumByteFlags(uint64_t flags) {
    const uint64_t counts = flags * EACH_BYTE;
    const uint64_t count = counts >> 56;
    const uint64_t weighted = (counts * EACH_BYTE) >> 56; // each one counted 8 - index times
    return ByteFlagSums{count, 8 * count - weighted};
}

} // namespace Pixmora::Kernel::Codecs
