/*
 * Runs FileStream against real files in a temporary directory and checks two things: what its
 * calls return, and which bytes are on disk afterwards, read back separately with ReadAll. Written
 * bytes may wait in the stream's buffer, so a test that wrote something flushes or destroys the
 * stream before it looks at the disk. Many sizes and offsets are picked around BUFFER_SIZE, where
 * buffered and direct transfers meet. The random test uses MemoryStream as the reference for
 * counts, positions and contents.
 */
#include "host/Redirects.h"
#include "kernel/Streams.h"
#include "tests/kernel/TempDir.h"

#include <gtest/gtest.h>

#include <random>

namespace Pixmora::Kernel {
namespace {

using namespace Codecs; // the codes of the redirect contract
using Testing::Pattern;
using Testing::ReadAll;
using Testing::WriteAll;

// Signed because Read and Write take int32_t counts; the random test also needs one less and one
// more than this.
constexpr int32_t kBuffer = static_cast<int32_t>(FileStream::BUFFER_SIZE);

// GoogleTest builds a new fixture for each test, so tests can reuse the name f.bin without seeing
// each other's files. The fixture outlives the test body, so streams held in locals are closed
// before dir_ is destroyed.
class FileStreamTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works with paths in a
    // directory that was not made.
    void SetUp() override { ASSERT_TRUE(dir_.Ok()); }
    // Puts the bytes on disk without using FileStream, so that a fault in the stream's own writing
    // cannot hide in the starting data.
    std::string Existing(const std::vector<uint8_t>& bytes, const std::string& name = "f.bin") {
        const std::string path = dir_.File(name);
        WriteAll(path, bytes);
        return path;
    }
    Testing::TempDir dir_;
};

TEST_F(FileStreamTest, OpenRefusesWhatCannotBeOpened) {
    const std::string existing = Existing({1, 2, 3});
    // Each row breaks one condition. In the NUL row the explicit length 2 keeps both characters,
    // the NUL and the x; without it the added string would be empty. A C file call would stop at
    // the NUL and see the name of the existing file, which create mode would then empty.
    struct Case {
        const char* what;
        std::string path;
        int32_t mode;
        int32_t access;
    } cases[] = {
        {"missing file", dir_.File("missing"), OPEN_MODE_OPEN, ACCESS_READ},
        {"missing directory", dir_.File("no/such/file"), OPEN_MODE_CREATE, ACCESS_READ_WRITE},
        {"a directory", dir_.File(""), OPEN_MODE_OPEN, ACCESS_READ},
        {"unknown mode", existing, 1, ACCESS_READ},
        {"unknown access", existing, OPEN_MODE_OPEN, 2},
        {"create read-only", existing, OPEN_MODE_CREATE, ACCESS_READ},
        {"empty name", "", OPEN_MODE_OPEN, ACCESS_READ},
        {"name with a NUL", existing + std::string("\0x", 2), OPEN_MODE_CREATE, ACCESS_READ_WRITE},
    };
    for (const Case& c : cases) {
        // Open reports every refusal here as a null pointer, not as an exception.
        EXPECT_EQ(FileStream::Open(c.path, c.mode, c.access), nullptr) << c.what;
    }
    // The refused create must not have emptied the file.
    EXPECT_EQ(ReadAll(existing).size(), 3u);
}

// Seeking 0 from the end returns the file size, which is how this test tells 50 kept bytes from an
// emptied file.
TEST_F(FileStreamTest, CreateEmptiesAndOpenKeeps) {
    const std::string path = Existing(Pattern(50));
    {
        // The inner scope closes this stream before the same path is opened again in create mode.
        auto kept = FileStream::Open(path, OPEN_MODE_OPEN, ACCESS_READ_WRITE);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->Seek(0, SEEK_FROM_END), 50);
    }
    auto created = FileStream::Open(path, OPEN_MODE_CREATE, ACCESS_READ_WRITE);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->Seek(0, SEEK_FROM_END), 0);
    EXPECT_EQ(ReadAll(path).size(), 0u);

    // Create mode also has to make a file that does not exist yet; its size starts at 0.
    auto fresh = FileStream::Open(dir_.File("new.bin"), OPEN_MODE_CREATE, ACCESS_READ_WRITE);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->Seek(0, SEEK_FROM_END), 0);
}

// A refused write returns 0 and must neither move the position nor leave bytes waiting in the
// buffer. Flush then has nothing to write and still succeeds.
TEST_F(FileStreamTest, ReadOnlyStreamWritesNothing) {
    const std::string path = Existing({1, 2, 3});
    {
        auto stream = FileStream::Open(path, OPEN_MODE_OPEN, ACCESS_READ);
        ASSERT_NE(stream, nullptr);
        const uint8_t data[2] = {9, 9};
        EXPECT_EQ(stream->Write(data, 2), 0u);
        EXPECT_EQ(stream->Seek(0, SEEK_FROM_CURRENT), 0);
        EXPECT_TRUE(stream->Flush());
    }
    // Read after the stream is gone, so bytes that its destruction might have written out would
    // show up here.
    EXPECT_EQ(ReadAll(path), (std::vector<uint8_t>{1, 2, 3}));
}

// Counts are signed. Taken as unsigned, -1 would become 4294967295, and INT32_MIN has no positive
// counterpart in int32_t, so a check that negates the count would overflow.
TEST_F(FileStreamTest, NonPositiveCountsMoveNothing) {
    auto stream = FileStream::Open(Existing({1, 2, 3}), OPEN_MODE_OPEN, ACCESS_READ_WRITE);
    ASSERT_NE(stream, nullptr);
    // The sevens are markers: a read that stored anything would replace the first one.
    uint8_t buffer[4] = {7, 7, 7, 7};
    for (int32_t count : {0, -1, INT32_MIN}) {
        EXPECT_EQ(stream->Read(buffer, count), 0u);
        EXPECT_EQ(stream->Write(buffer, count), 0u);
    }
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(stream->Seek(0, SEEK_FROM_CURRENT), 0);
}

// Asking for 20 of 10 bytes returns the 10 there are. The next read returns 0, and the position
// stays at 10 instead of advancing by the count asked for.
TEST_F(FileStreamTest, ShortReadAtTheEnd) {
    const auto bytes = Pattern(10);
    auto stream = FileStream::Open(Existing(bytes), OPEN_MODE_OPEN, ACCESS_READ);
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> got(20, 0);
    EXPECT_EQ(stream->Read(got.data(), 20), 10u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), got.begin()));
    EXPECT_EQ(stream->Read(got.data(), 20), 0u);
    EXPECT_EQ(stream->Seek(0, SEEK_FROM_CURRENT), 10);
}

TEST_F(FileStreamTest, SeekFromEachOrigin) {
    auto stream = FileStream::Open(Existing(Pattern(500)), OPEN_MODE_OPEN, ACCESS_READ);
    ASSERT_NE(stream, nullptr);
    // The rows share one stream, so their order matters: a row relative to the current position
    // starts where the last accepted seek ended. From 100, +24 gives 124 and -24 gives 100 again.
    // With 500 bytes, -500 from the end is exactly 0 and accepted, while -501 is refused with -1.
    // Going past the end to 1000 is allowed, and INT64_MAX added to that would overflow, so it is
    // refused.
    struct Step {
        int64_t offset;
        int32_t origin;
        int64_t expected;
    } steps[] = {
        {100, SEEK_FROM_START, 100},   {24, SEEK_FROM_CURRENT, 124},
        {-24, SEEK_FROM_CURRENT, 100}, {0, SEEK_FROM_END, 500},
        {-1, SEEK_FROM_END, 499},      {-500, SEEK_FROM_END, 0},
        {-1, SEEK_FROM_START, -1},     {-1, SEEK_FROM_CURRENT, -1},
        {-501, SEEK_FROM_END, -1},     {10, 3, -1},
        {1000, SEEK_FROM_START, 1000}, {INT64_MAX, SEEK_FROM_CURRENT, -1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(stream->Seek(s.offset, s.origin), s.expected)
            << "offset " << s.offset << " origin " << s.origin;
    }
    // A refused seek leaves the position where it was; past the end a read gives nothing.
    EXPECT_EQ(stream->Seek(0, SEEK_FROM_CURRENT), 1000);
    uint8_t byte = 0;
    EXPECT_EQ(stream->Read(&byte, 1), 0u);
}

// Single-byte reads pass two multiples of the buffer size and stop 17 bytes into a third stretch,
// so a byte lost or repeated at a refill makes the vectors differ.
TEST_F(FileStreamTest, ByteReadsAcrossTheBuffer) {
    const auto bytes = Pattern(2 * FileStream::BUFFER_SIZE + 17);
    auto stream = FileStream::Open(Existing(bytes), OPEN_MODE_OPEN, ACCESS_READ);
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> got;
    got.reserve(bytes.size());
    uint8_t byte = 0;
    // Ends on the first read that does not return 1, which here is the end of the file.
    while (stream->Read(&byte, 1) == 1) {
        got.push_back(byte);
    }
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(stream->Seek(0, SEEK_FROM_CURRENT), static_cast<int64_t>(bytes.size()));
}

// The 100 small bytes must reach the file ahead of the block that is too big for the buffer;
// written the other way round, the two would change places or overlap.
TEST_F(FileStreamTest, WritesLargerThanTheBuffer) {
    const std::string path = dir_.File("large.bin");
    const auto head = Pattern(100, 2);
    const auto big = Pattern(FileStream::BUFFER_SIZE * 2 + 3, 3);
    {
        auto stream = FileStream::Open(path, OPEN_MODE_CREATE, ACCESS_READ_WRITE);
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(stream->Write(head.data(), 100), 100u); // buffered in front of the big one
        ASSERT_EQ(stream->Write(big.data(), static_cast<int32_t>(big.size())), big.size());
        // The position counts bytes still in the buffer as well as those already written.
        EXPECT_EQ(stream->Seek(0, SEEK_FROM_CURRENT), static_cast<int64_t>(100 + big.size()));
        // Read it back through the same stream.
        ASSERT_EQ(stream->Seek(0, SEEK_FROM_START), 0);
        std::vector<uint8_t> back(100 + big.size());
        ASSERT_EQ(stream->Read(back.data(), static_cast<int32_t>(back.size())), back.size());
        EXPECT_TRUE(std::equal(head.begin(), head.end(), back.begin()));
        EXPECT_TRUE(std::equal(big.begin(), big.end(), back.begin() + 100));
    }
    // The stream is destroyed by now, so this reads the finished file; the big block has to start
    // at byte 100.
    auto file = ReadAll(path);
    ASSERT_EQ(file.size(), 100 + big.size());
    EXPECT_TRUE(std::equal(big.begin(), big.end(), file.begin() + 100));
}

// Checks both ways out of the buffer. Flush puts the first 122 bytes on disk while the stream
// stays open; the 22 written next are never flushed, and destroying the stream has to bring the
// file to 144.
TEST_F(FileStreamTest, DestructionAndFlushWriteOut) {
    const std::string path = dir_.File("out.bin");
    const auto bytes = Pattern(122);
    auto stream = FileStream::Open(path, OPEN_MODE_CREATE, ACCESS_READ_WRITE);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->Write(bytes.data(), 122), 122u);
    EXPECT_TRUE(stream->Flush());
    EXPECT_EQ(ReadAll(path), bytes);
    ASSERT_EQ(stream->Write(bytes.data(), 22), 22u);
    stream.reset();
    EXPECT_EQ(ReadAll(path).size(), 144u);
}

// Covers a write into a region that was already read into the buffer: the patch must replace the
// stale bytes there and also reach the disk.
TEST_F(FileStreamTest, OverwriteInsideTheBufferedRegion) {
    const std::string path = Existing(Pattern(1000));
    auto expected = Pattern(1000);
    {
        auto stream = FileStream::Open(path, OPEN_MODE_OPEN, ACCESS_READ_WRITE);
        ASSERT_NE(stream, nullptr);
        uint8_t four[4];
        ASSERT_EQ(stream->Read(four, 4), 4u); // the buffer now mirrors the file
        const uint8_t patch[3] = {0xAA, 0xBB, 0xCC};
        // The positions run as follows: the 3-byte patch ends at 503, the next 4-byte read ends at
        // 507, and seeking back 7 returns to the patch at 500.
        ASSERT_EQ(stream->Seek(500, SEEK_FROM_START), 500);
        ASSERT_EQ(stream->Write(patch, 3), 3u);
        std::copy(patch, patch + 3, expected.begin() + 500);
        // Reads after the patch see the file's bytes, then the patch again.
        ASSERT_EQ(stream->Read(four, 4), 4u);
        EXPECT_TRUE(std::equal(four, four + 4, expected.begin() + 503));
        ASSERT_EQ(stream->Seek(-7, SEEK_FROM_CURRENT), 500);
        ASSERT_EQ(stream->Read(four, 3), 3u);
        EXPECT_TRUE(std::equal(four, four + 3, patch));
    }
    EXPECT_EQ(ReadAll(path), expected);
}

// Random mixes of reads, writes and seeks of every size against MemoryStream, which keeps no
// buffer: every count, position and the final bytes must agree.
TEST_F(FileStreamTest, MixedOperationsMatchAMemoryStream) {
    // The seed fixes the starting bytes and the whole sequence of operations, so a failure
    // reported with its seed and step can be repeated exactly.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const auto initial = Pattern(FileStream::BUFFER_SIZE + 5000, seed);
        const std::string path = Existing(initial, "mixed" + std::to_string(seed));
        auto file = FileStream::Open(path, OPEN_MODE_OPEN, ACCESS_READ_WRITE);
        ASSERT_NE(file, nullptr);
        // MemoryStream works on this shared vector rather than on a copy, so at the end it holds
        // the expected file contents.
        auto model = std::make_shared<std::vector<uint8_t>>(initial);
        MemoryStream memory(model);

        std::mt19937 rng(seed);
        const int32_t sizes[] = {1, 2, 7, 122, 4096, kBuffer - 1, kBuffer, kBuffer + 1};
        // One byte more than the buffer is the largest count in sizes, so every read fits.
        std::vector<uint8_t> a(kBuffer + 1), b(kBuffer + 1);
        for (int step = 0; step < 400; ++step) {
            const int32_t count = sizes[rng() % std::size(sizes)];
            // Two of the four values fall to the default case, so about half the steps are seeks.
            switch (rng() % 4) {
            case 0: {
                const uint32_t got = file->Read(a.data(), count);
                ASSERT_EQ(got, memory.Read(b.data(), count)) << "seed " << seed << " step " << step;
                ASSERT_TRUE(std::equal(a.begin(), a.begin() + got, b.begin()));
                break;
            }
            case 1: {
                // The second argument differs for each step, for example 2005 for seed 2 and step
                // 5, so that data from one write is not mistaken for that of another.
                const auto data = Pattern(static_cast<size_t>(count), seed * 1000 + step);
                ASSERT_EQ(file->Write(data.data(), count), memory.Write(data.data(), count));
                break;
            }
            default: {
                const int32_t origin = static_cast<int32_t>(rng() % 3);
                // Targets within the first file size and a buffer beyond: the file stays small.
                const auto span = static_cast<int64_t>(initial.size()) + 2 * kBuffer;
                // Runs from -kBuffer upwards. Targets before the start of the file are wanted,
                // since both streams must refuse the same seeks.
                int64_t offset = static_cast<int64_t>(rng() % span) - kBuffer;
                if (origin == SEEK_FROM_CURRENT && rng() % 2 == 0) {
                    // Gives offsets from -150 to 149, small moves that are likely to stay within
                    // the bytes already buffered.
                    offset = static_cast<int64_t>(rng() % 300) - 150; // stay near the buffer
                }
                ASSERT_EQ(file->Seek(offset, origin), memory.Seek(offset, origin))
                    << "seed " << seed << " step " << step;
                break;
            }
            }
            // Comparing positions after every step catches a drift at the step that caused it, not
            // at some later read.
            ASSERT_EQ(file->Seek(0, SEEK_FROM_CURRENT), memory.Seek(0, SEEK_FROM_CURRENT));
        }
        ASSERT_EQ(file->Seek(0, SEEK_FROM_END), memory.Seek(0, SEEK_FROM_END));
        // The file stream has to go first, because its last writes may still be in the buffer.
        file.reset();
        ASSERT_EQ(ReadAll(path), *model) << "seed " << seed;
    }
}

TEST_F(FileStreamTest, OffsetsBeyondFourGigabytes) {
    const std::string path = dir_.File("sparse.bin");
    // This is 5368709123. Cut to 32 bits it would become 1073741827, so an offset narrowed
    // anywhere on the way lands at a different place.
    const int64_t far = (int64_t{5} << 30) + 3;
    {
        auto stream = FileStream::Open(path, OPEN_MODE_CREATE, ACCESS_READ_WRITE);
        ASSERT_NE(stream, nullptr);
        // Seeking past the end and writing one byte gives the file its full length without writing
        // the gap, which many file systems then store without using disk space for it.
        ASSERT_EQ(stream->Seek(far, SEEK_FROM_START), far);
        const uint8_t byte = 0x5A;
        ASSERT_EQ(stream->Write(&byte, 1), 1u);
        EXPECT_EQ(stream->Seek(0, SEEK_FROM_END), far + 1);
        // The written byte may only be buffered until now, so a file system's size limit can first
        // show here; that skips the test rather than failing it.
        if (!stream->Flush()) {
            GTEST_SKIP() << "the file system does not take a file this large";
        }
        uint8_t back = 0;
        ASSERT_EQ(stream->Seek(far, SEEK_FROM_START), far);
        ASSERT_EQ(stream->Read(&back, 1), 1u);
        EXPECT_EQ(back, 0x5A);
    }
    // A second stream has no buffer in common with the first, so it sees only what really reached
    // the file. One back from the end, far + 1, is far again.
    auto reopened = FileStream::Open(path, OPEN_MODE_OPEN, ACCESS_READ);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->Seek(0, SEEK_FROM_END), far + 1);
    uint8_t back = 0;
    ASSERT_EQ(reopened->Seek(-1, SEEK_FROM_END), far);
    ASSERT_EQ(reopened->Read(&back, 1), 1u);
    EXPECT_EQ(back, 0x5A);
}

} // namespace
} // namespace Pixmora::Kernel
