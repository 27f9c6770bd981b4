/*
 * Checks MemoryStream, a stream over a shared byte vector, and MemoryFileSystem, which keeps such
 * vectors by name and opens streams on them. Most tests hold their own pointer to the vector, so
 * they see each write directly, with no flush or close in between. Refusals look like those of a
 * file stream: 0 bytes moved, -1 from a seek, or a null stream from an open.
 */
#include "host/Redirects.h"
#include "kernel/Streams.h"
#include "tests/kernel/Sanitizers.h"

#include <gtest/gtest.h>

namespace Pixmora::Kernel {
namespace {

using namespace Codecs; // the codes of the redirect contract

using Bytes = std::vector<uint8_t>;

TEST(MemoryStream, ReadsSeeksAndShortReads) {
    auto bytes = std::make_shared<Bytes>(Bytes{1, 2, 3, 4, 5});
    // Passing false makes the stream read-only.
    MemoryStream stream(bytes, false);
    uint8_t buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, 2), 2u);
    EXPECT_EQ(buffer[1], 2);
    EXPECT_EQ(stream.Read(buffer, 8), 3u);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(stream.Read(buffer, 8), 0u);
    EXPECT_EQ(stream.Read(buffer, 0), 0u);
    EXPECT_EQ(stream.Read(buffer, -3), 0u);

    // The reads above left the position at 5, and each row starts where the last accepted one
    // ended. From the end, -6 would be position -1 and is refused, while +9 gives 14, past the end
    // but allowed.
    struct Step {
        int64_t offset;
        int32_t origin;
        int64_t expected;
    } steps[] = {
        {1, SEEK_FROM_START, 1},
        {2, SEEK_FROM_CURRENT, 3},
        {-3, SEEK_FROM_CURRENT, 0},
        {-1, SEEK_FROM_END, 4},
        {-6, SEEK_FROM_END, -1},
        {-1, SEEK_FROM_START, -1},
        {9, SEEK_FROM_END, 14},
        {0, 7, -1},
        {INT64_MAX, SEEK_FROM_CURRENT, -1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(stream.Seek(s.offset, s.origin), s.expected)
            << "offset " << s.offset << " origin " << s.origin;
    }
    // The last two seeks were refused, so the position is still 14.
    EXPECT_EQ(stream.Seek(0, SEEK_FROM_CURRENT), 14);
    EXPECT_EQ(stream.Read(buffer, 1), 0u);
}

// Writing at 1 replaces two bytes and keeps the size at 3. Writing at 5, two past the end, grows
// the vector to 7 and fills positions 3 and 4 with zeros.
TEST(MemoryStream, WritesGrowAndFillGaps) {
    auto bytes = std::make_shared<Bytes>(Bytes{1, 2, 3});
    MemoryStream stream(bytes);
    const uint8_t data[2] = {8, 9};
    EXPECT_EQ(stream.Seek(1, SEEK_FROM_START), 1);
    EXPECT_EQ(stream.Write(data, 2), 2u);
    EXPECT_EQ(*bytes, (Bytes{1, 8, 9}));
    EXPECT_EQ(stream.Seek(2, SEEK_FROM_END), 5);
    EXPECT_EQ(stream.Write(data, 2), 2u);
    EXPECT_EQ(*bytes, (Bytes{1, 8, 9, 0, 0, 8, 9}));
    EXPECT_EQ(stream.Write(data, 0), 0u);
    // The very same vector, so growing it did not detach the stream from its owner.
    EXPECT_EQ(stream.Bytes(), bytes);
}

TEST(MemoryStream, ReadOnlyWriteAndNullBytes) {
    auto bytes = std::make_shared<Bytes>(Bytes{1});
    MemoryStream readOnly(bytes, false);
    const uint8_t data = 5;
    EXPECT_EQ(readOnly.Write(&data, 1), 0u);
    EXPECT_EQ(*bytes, Bytes{1});

    // Given no vector, the stream makes one of its own and is writable by default.
    MemoryStream empty(nullptr);
    ASSERT_NE(empty.Bytes(), nullptr);
    EXPECT_EQ(empty.Write(&data, 1), 1u);
    EXPECT_EQ(*empty.Bytes(), Bytes{5});
}

TEST(MemoryStream, AWriteThatCannotBeHadMovesNothing) {
    if (PIXMORA_TEST_UNDER_ASAN) {
        GTEST_SKIP() << "AddressSanitizer aborts where std::bad_alloc would be thrown";
    }
    MemoryStream stream(std::make_shared<Bytes>());
    // The seek itself allocates nothing and succeeds. The write would need 2^61 + 1 bytes, and
    // that failure must come back as a count of 0, not as an exception, with the vector left
    // empty.
    ASSERT_EQ(stream.Seek(int64_t{1} << 61, SEEK_FROM_START), int64_t{1} << 61);
    const uint8_t data = 1;
    EXPECT_EQ(stream.Write(&data, 1), 0u);
    EXPECT_TRUE(stream.Bytes()->empty());
}

// Follows one name through its life: missing, stored, opened, emptied by a create, and removed.
TEST(MemoryFileSystem, OpenModesAndAccess) {
    MemoryFileSystem files;
    EXPECT_EQ(files.Open("a", OPEN_MODE_OPEN, ACCESS_READ), nullptr);
    EXPECT_EQ(files.Get("a"), nullptr);

    files.Put("a", {1, 2, 3});
    auto reader = files.Open("a", OPEN_MODE_OPEN, ACCESS_READ);
    ASSERT_NE(reader, nullptr);
    const uint8_t data = 7;
    EXPECT_EQ(reader->Write(&data, 1), 0u);
    EXPECT_EQ(reader->Bytes(), files.Get("a")); // shared, not copied

    EXPECT_EQ(files.Open("a", 1, ACCESS_READ), nullptr);
    EXPECT_EQ(files.Open("a", OPEN_MODE_OPEN, 2), nullptr);
    EXPECT_EQ(files.Open("a", OPEN_MODE_CREATE, ACCESS_READ), nullptr);
    // The refused create must not have emptied the stored bytes.
    EXPECT_EQ(files.Get("a")->size(), 3u);

    // Create gives the name a new vector instead of clearing the old one, which is why the earlier
    // reader still has its 3 bytes below.
    auto writer = files.Open("a", OPEN_MODE_CREATE, ACCESS_READ_WRITE);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(files.Get("a")->empty());
    EXPECT_EQ(writer->Write(&data, 1), 1u);
    EXPECT_EQ(*files.Get("a"), Bytes{7});
    // The stream opened before the file was emptied keeps its own view.
    EXPECT_EQ(reader->Bytes()->size(), 3u);

    auto created = files.Open("b", OPEN_MODE_CREATE, ACCESS_READ_WRITE);
    ASSERT_NE(created, nullptr);
    EXPECT_NE(files.Get("b"), nullptr);

    EXPECT_TRUE(files.Remove("a"));
    EXPECT_FALSE(files.Remove("a"));
    EXPECT_EQ(files.Open("a", OPEN_MODE_OPEN, ACCESS_READ), nullptr);
}

} // namespace
} // namespace Pixmora::Kernel
