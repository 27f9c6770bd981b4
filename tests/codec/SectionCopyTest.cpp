#include "support/ChunkedCopy.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace Pixmora::Kernel::Codecs {
namespace {

static_assert(EPS_SECTION_PIECE <= static_cast<uint32_t>(INT32_MAX),
              "a piece must fit the signed count of Read and Write");

// A redirect Read that records each count it is asked for and moves what `answer` says.
struct PieceRecorder {
    std::vector<int32_t> asked;
    std::vector<uint32_t> answers; // per call; the count asked once they run out
    Interfaces::KernelInterfaceRead Read() {
        return [this](KernelStream*, uint8_t* buffer, int32_t count) -> uint32_t {
            asked.push_back(count);
            const size_t call = asked.size() - 1;
            const uint32_t moved =
                call < answers.size() ? answers[call] : static_cast<uint32_t>(count);
            for (uint32_t i = 0; i < std::min<uint32_t>(moved, static_cast<uint32_t>(count)); ++i) {
                buffer[i] = static_cast<uint8_t>(call);
            }
            return moved;
        };
    }
    Interfaces::KernelInterfaceWrite Write() {
        return [this](KernelStream*, const uint8_t*, int32_t count) -> uint32_t {
            asked.push_back(count);
            const size_t call = asked.size() - 1;
            return call < answers.size() ? answers[call] : static_cast<uint32_t>(count);
        };
    }
};

TEST(SectionCopyTest, MovesALengthInPiecesThatFit) {
    struct Case {
        uint64_t length;
        uint32_t piece;
        std::vector<int32_t> asked;
    };
    const Case cases[] = {
        {10, 4, {4, 4, 2}},      {8, 4, {4, 4}}, {3, 4, {3}}, {0, 4, {}},
        {10, 0, {10}},           // 0: the default piece
        {10, 0xFFFFFFFFu, {10}}, // too large for the count: the default piece
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.length << " by " << c.piece);
        PieceRecorder reader;
        std::vector<uint8_t> buffer(c.length + 1, 0xEE);
        EXPECT_EQ(ReadInPieces(reader.Read(), nullptr, buffer.data(), c.length, c.piece), c.length);
        EXPECT_EQ(reader.asked, c.asked);
        EXPECT_EQ(buffer.back(), 0xEE); // nothing past the length
        PieceRecorder writer;
        EXPECT_EQ(WriteInPieces(writer.Write(), nullptr, buffer.data(), c.length, c.piece),
                  c.length);
        EXPECT_EQ(writer.asked, c.asked);
    }
}

TEST(SectionCopyTest, StopsAtTheFirstShortPiece) {
    struct Case {
        std::vector<uint32_t> answers;
        uint64_t moved;
        size_t calls;
    };
    const Case cases[] = {
        {{4, 3}, 7, 2},     // short: nothing more is asked
        {{0}, 0, 1},        // nothing at all
        {{4, 4, 9}, 10, 3}, // claims more than asked: counts what was asked
        {{4, 9}, 8, 2},     // claims more mid-way: stops there
    };
    for (const Case& c : cases) {
        PieceRecorder reader;
        reader.answers = c.answers;
        std::vector<uint8_t> buffer(10);
        EXPECT_EQ(ReadInPieces(reader.Read(), nullptr, buffer.data(), 10, 4), c.moved);
        EXPECT_EQ(reader.asked.size(), c.calls);
        PieceRecorder writer;
        writer.answers = c.answers;
        EXPECT_EQ(WriteInPieces(writer.Write(), nullptr, buffer.data(), 10, 4), c.moved);
        EXPECT_EQ(writer.asked.size(), c.calls);
    }
}

} // namespace
} // namespace Pixmora::Kernel::Codecs
