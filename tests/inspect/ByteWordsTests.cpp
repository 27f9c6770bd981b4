// The eight-byte tests of the first look, against the byte they stand for, in every byte of the
// word: a borrow or carry across bytes would show as a flag in a neighbour.

#include "inspect/ByteWords.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace Pixmora::Kernel::Codecs;

// A word of `fill` bytes with `value` in byte `index`.
uint64_t WordWith(uint8_t fill, uint8_t value, unsigned index) {
    uint64_t word = fill * EACH_BYTE;
    word &= ~(uint64_t{0xff} << (8 * index));
    return word | uint64_t{value} << (8 * index);
}

TEST(ByteWords, FlagExactlyTheBytesThatPass) {
    for (const uint8_t fill :
         {uint8_t{0x00}, uint8_t{0x20}, uint8_t{0x7f}, uint8_t{0x80}, uint8_t{0xff}}) {
        for (unsigned index = 0; index < 8; ++index) {
            for (unsigned value = 0; value < 256; ++value) {
                const uint64_t word = WordWith(fill, static_cast<uint8_t>(value), index);
                for (const uint8_t limit :
                     {uint8_t{1}, uint8_t{0x20}, uint8_t{'a'}, uint8_t{0x80}}) {
                    uint64_t expected = 0;
                    for (unsigned byte = 0; byte < 8; ++byte) {
                        const auto b = static_cast<uint8_t>(word >> (8 * byte));
                        expected |= b < limit ? uint64_t{0x80} << (8 * byte) : 0;
                    }
                    ASSERT_EQ(BytesBelow(word, limit), expected)
                        << "fill " << +fill << " value " << value << " at " << index;
                }
                const uint64_t equal = BytesEqual(word, ' ');
                for (unsigned byte = 0; byte < 8; ++byte) {
                    const auto b = static_cast<uint8_t>(word >> (8 * byte));
                    ASSERT_EQ((equal >> (8 * byte + 7)) & 1u, b == ' ' ? 1u : 0u);
                }
            }
        }
    }
}

TEST(ByteWords, SumEveryPatternOfFlags) {
    for (unsigned pattern = 0; pattern < 256; ++pattern) {
        uint64_t flags = 0;
        uint64_t count = 0;
        uint64_t indexSum = 0;
        for (unsigned byte = 0; byte < 8; ++byte) {
            if ((pattern >> byte) & 1u) {
                flags |= uint64_t{1} << (8 * byte);
                ++count;
                indexSum += byte;
            }
        }
        const ByteFlagSums sums = SumByteFlags(flags);
        EXPECT_EQ(sums.count, count) << pattern;
        EXPECT_EQ(sums.indexSum, indexSum) << pattern;
    }
}

} // namespace
