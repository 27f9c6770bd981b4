#include "tests/support/CountingRedirects.h"

#include "host/Records.h"
#include "load/ReadByte.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;
using Bytes = std::vector<uint8_t>;

// A reader over a text in memory, with a window of the size the test chooses, filled once as
// the raster loader fills it.
class ReadByteFixture : public ::testing::Test {
protected:
    Pixmora::Tests::CountingMemoryFiles io;
    KernelCodecsRedirects redirects = io.set;
    DUMMYDISPATCH dispatch{redirects};
    std::unique_ptr<KernelStream> stream;
    std::vector<uint8_t> window;
    READBYTE reader;

    void Open(const std::string& text, uint32_t bufferLength, uint8_t stale = 0) {
        io.Put("file", text);
        stream = io.OpenOwned("file");
        // Stale bytes show whether the reader takes bytes that no fill wrote.
        window.assign(bufferLength, stale);
        reader = READBYTE{};
        reader.pDispatch = &dispatch;
        reader.fd = stream.get();
        reader.buffer = window.data();
        reader.buffer_length = bufferLength;
        EpsFillReadByte(&reader);
        io.counts().readCounts.clear();
    }

    Bytes Take(int32_t n, uint8_t fill = 0x55) {
        Bytes out(static_cast<size_t>(n), fill);
        EpsReadHexBytes(&reader, out.data(), n);
        return out;
    }
};

TEST_F(ReadByteFixture, DecodesTheEdgeCases) {
    struct Case {
        const char* name;
        std::string text;
        uint32_t bufferLength;
        std::vector<Bytes> calls; // the bytes of each call, n = its size
    };
    const std::vector<Case> cases = {
        {"two rows of the writer", "00FF\r\n800A\r\n", 64, {{0x00, 0xFF}, {0x80, 0x0A}}},
        {"a pair across a refill", "0080", 3, {{0x00, 0x80}}},
        {"blanks and line breaks inside a pair", "8 \r\n0", 16, {{0x80}}},
        // PostScript's white space is skipped wherever it stands, and lower-case digits are
        // digits; a vertical tab is none of them, and keeps the upper-case arithmetic.
        {"tab, form feed and NUL are white space",
         std::string("0\t0\fF\0F", 7),
         16,
         {{0x00, 0xFF}}},
        {"lower case is hexadecimal", "0aa0ff", 16, {{0x0A, 0xA0, 0xFF}}},
        {"a vertical tab is a digit and shifts the pairs", "00\vFF", 16, {{0x00, 0xBF}, {0xF0}}},
        {"every letter",
         "0123456789ABCDEF",
         16,
         {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}}},
        {"bytes outside the digits wrap", "G/", 16, {{0xFF}}}, // 16 << 4 wraps to 0; 47 - 48 to 255
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.text, c.bufferLength);
        for (const Bytes& expected : c.calls) {
            EXPECT_EQ(Take(static_cast<int32_t>(expected.size())), expected);
        }
    }
}

TEST_F(ReadByteFixture, LeavesCountAtTheFirstUnusedByte) {
    Open("00FF\r\n800A\r\n", 64);
    EXPECT_EQ(Take(2), (Bytes{0x00, 0xFF}));
    EXPECT_EQ(reader.count, 4u); // at the CR, which the next call skips
    EXPECT_EQ(Take(2), (Bytes{0x80, 0x0A}));
}

TEST_F(ReadByteFixture, RefillsRightAfterTheLastByteOfTheWindow) {
    Open("00FF0102", 4);
    EXPECT_EQ(Take(2), (Bytes{0x00, 0xFF}));
    EXPECT_EQ(io.counts().readCounts, (std::vector<int32_t>{4})); // once, right after the F
    EXPECT_EQ(reader.count, 0u);
    EXPECT_EQ(Take(2), (Bytes{0x01, 0x02}));
}

TEST_F(ReadByteFixture, ReadsNothingForNoBytes) {
    Open("00FF", 4);
    Bytes out{0x55};
    EpsReadHexBytes(&reader, out.data(), 0);
    EpsReadHexBytes(&reader, out.data(), -3);
    EpsReadHexBytes(&reader, nullptr, 1);
    EpsReadHexBytes(nullptr, out.data(), 1);
    EXPECT_EQ(out, Bytes{0x55});
    EXPECT_TRUE(io.counts().readCounts.empty());
    EXPECT_EQ(reader.count, 0u);
    EXPECT_EQ(Take(2), (Bytes{0x00, 0xFF}));
}

// The same text decodes to the same bytes whatever the window, since pairs may straddle refills.
TEST_F(ReadByteFixture, GivesTheSameBytesForEveryWindowSize) {
    std::string text;
    Bytes expected;
    const char* digits = "0123456789ABCDEF";
    for (int i = 0; i < 300; ++i) {
        const auto byte = static_cast<uint8_t>(i * 37 + 11);
        expected.push_back(byte);
        text += digits[byte >> 4];
        if (i % 7 == 3) {
            text += " \r\n"; // inside a pair
        }
        text += digits[byte & 15];
        if (i % 60 == 59) {
            text += "\r\n";
        }
    }
    const std::vector<int32_t> rows = {1, 2, 59, 60, 61, 117};
    for (uint32_t length = 1; length <= 70; ++length) {
        SCOPED_TRACE("window of " + std::to_string(length));
        Open(text, length);
        Bytes decoded;
        for (int32_t n : rows) {
            const Bytes part = Take(n);
            decoded.insert(decoded.end(), part.begin(), part.end());
        }
        EXPECT_EQ(decoded, Bytes(expected.begin(), expected.begin() + 300));
        for (int32_t count : io.counts().readCounts) {
            EXPECT_EQ(count, static_cast<int32_t>(length));
        }
    }
}

TEST_F(ReadByteFixture, TreatsMissingDigitsAsAbsentOnATruncatedStream) {
    struct Case {
        const char* name;
        std::string text;
        uint32_t bufferLength;
        std::vector<Bytes> calls;
    };
    const std::vector<Case> cases = {
        {"ends inside a byte: its high digit stays", "01F", 16, {{0x01, 0xF0, 0x00}, {0x00, 0x00}}},
        {"ends between bytes", "0102", 16, {{0x01, 0x02, 0x00, 0x00}, {0x00}}},
        {"ends at a window boundary", "A1B2", 4, {{0xA1, 0xB2}, {0x00, 0x00}}},
        {"ends in line breaks", "C3\r\n\r\n  ", 3, {{0xC3, 0x00}, {0x00}}},
        {"an empty stream", "", 8, {{0x00, 0x00}}},
        {"a window of one byte", "DE", 1, {{0xDE, 0x00}, {0x00}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stale 'F' bytes in the window must never be taken for digits.
        Open(c.text, c.bufferLength, 'F');
        for (const Bytes& expected : c.calls) {
            EXPECT_EQ(Take(static_cast<int32_t>(expected.size())), expected);
        }
        // Once the stream has ended no call asks it for more, and none waits.
        const size_t reads = io.counts().readCounts.size();
        EXPECT_EQ(Take(3), (Bytes{0, 0, 0}));
        EXPECT_EQ(io.counts().readCounts.size(), reads);
    }
}

} // namespace
