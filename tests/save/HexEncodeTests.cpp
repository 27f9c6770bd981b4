/*
 * Checks the fast hex encoder and the table encoder against printf's "%02X". One test runs both
 * over many lengths and input offsets, the other runs the fast one over the 256 byte values.
 * Output buffers start out filled with '#', so a digit left unwritten shows up in the comparison.
 */
#include "format/HexEncode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Pixmora::Kernel::Codecs;

// Every length from 0 up, at every alignment of the input: the fast encoder, the table and
// printf's upper-case digits agree, and nothing past the 2 n digits is written.
TEST(HexEncode, FastAndTableEncodingMatchPrintf) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(1234);
    std::vector<uint8_t> bytes(400);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t count = 0; offset + count <= 300; ++count) {
            std::string expected;
            for (size_t i = 0; i < count; ++i) {
                char digits[3];
                std::snprintf(digits, sizeof digits, "%02X", bytes[offset + i]);
                expected += digits;
            }
            // Eight '#' beyond the 2 x count digits must survive; at count 0 the whole buffer
            // must.
            std::string fast(2 * count + 8, '#');
            std::string table(2 * count + 8, '#');
            EpsEncodeHex(bytes.data() + offset, count, fast.data());
            EpsEncodeHexScalar(bytes.data() + offset, count, table.data());
            ASSERT_EQ(fast, expected + "########") << "count " << count << " offset " << offset;
            ASSERT_EQ(table, expected + "########") << "count " << count << " offset " << offset;
        }
    }
}

TEST(HexEncode, EveryByteValue) {
    std::vector<uint8_t> all(256);
    for (int b = 0; b < 256; ++b) {
        all[static_cast<size_t>(b)] = static_cast<uint8_t>(b);
    }
    std::string out(512, '#');
    EpsEncodeHex(all.data(), all.size(), out.data());
    for (int b = 0; b < 256; ++b) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", b);
        // Byte b owns the digits at 2b and 2b + 1: 0x0A is read from positions 20 and 21.
        EXPECT_EQ(out.substr(static_cast<size_t>(2 * b), 2), digits);
    }
}

} // namespace
