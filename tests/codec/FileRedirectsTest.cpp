/*
 * Checks the object that swaps a redirect set's five operations for ones working on the file
 * system, and puts the set's own back when it is disposed or destroyed. The set starts with
 * counting operations over files in memory, so Probe() tells which kind is in place, and looking
 * on disk and in memory tells where a write went. The first three tests cover swapping and putting
 * back, which may happen only once; the others use the file operations themselves.
 */
#include "delegate/FileRedirects.h"

#include "kernel/Streams.h"
#include "tests/support/CountingRedirects.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <vector>

namespace Pixmora::Kernel::Codecs {
namespace {

using Tests::CountingRedirects;
using Tests::FileSizeOf;
using Tests::OwnOperations;

class FileRedirectsTest : public ::testing::Test {
protected:
    // Fatal, so that no test body runs without a directory of its own.
    void SetUp() override { ASSERT_FALSE(scratch.Path().empty()); }

    Tests::TempDir scratch;
    MemoryFileSystem files; // the set's own operations work on memory, never on disk
    CountingRedirects counting{MemoryRedirects(files)};
    // FileRedirects changes this set in place, so counting.Probe() sees the swap without being
    // told of it.
    KernelCodecsRedirects& set = counting.set;
};

TEST_F(FileRedirectsTest, ReplacesAllFiveUntilDisposed) {
    FileRedirects redirects(set);
    EXPECT_EQ(redirects.Redirects, &set);
    EXPECT_FALSE(redirects.Ended);
    // No counter moved, so none of the five calls reached the set's own operations.
    EXPECT_EQ(counting.Probe(), OwnOperations::None());
    // The replacement works on the file system.
    const std::string path = scratch.File("made");
    KernelStream* stream = set.Open(path, OPEN_MODE_CREATE, ACCESS_READ_WRITE, SHARE_WRITE);
    ASSERT_NE(stream, nullptr);
    set.Close(stream);
    // An empty file on disk and, below, no entry in memory: together they show which operations
    // did the work.
    EXPECT_EQ(FileSizeOf(path), 0);
    EXPECT_EQ(files.Get(path), nullptr);

    redirects.Dispose();
    EXPECT_TRUE(redirects.Ended);
    EXPECT_EQ(counting.Probe(), OwnOperations::All());
    // Disposing again, or destroying afterwards, changes nothing.
    set.Seek = [](KernelStream*, int64_t, int32_t) -> int64_t { return -5; };
    redirects.Dispose();
    // Had the second Dispose() put the operations back again, the counting Seek would have
    // replaced the one set above and this would be true.
    EXPECT_FALSE(counting.Probe().seek);
}

TEST_F(FileRedirectsTest, DestructionAfterDisposeLeavesTheSetAlone) {
    {
        FileRedirects redirects(set);
        redirects.Dispose();
        // Set after Dispose() and before the destructor runs; the destructor must not overwrite
        // it.
        set.Open = [](const std::string&, int32_t, int32_t, int32_t) -> KernelStream* {
            return nullptr;
        };
    }
    const OwnOperations own = counting.Probe();
    EXPECT_FALSE(own.open);
    EXPECT_TRUE(own.read && own.write && own.seek && own.close);
}

// The inner braces end the object's life, so the destructor alone has to restore the set.
TEST_F(FileRedirectsTest, DestructionWithoutDisposePutsTheFiveBack) {
    { FileRedirects redirects(set); }
    EXPECT_EQ(counting.Probe(), OwnOperations::All());
}

TEST_F(FileRedirectsTest, CreateEmptiesAnExistingFile) {
    const std::string path = scratch.File("fifty");
    scratch.Write("fifty", std::vector<uint8_t>(50, 0xAB));
    ASSERT_EQ(FileSizeOf(path), 50);
    FileRedirects redirects(set);
    KernelStream* stream = set.Open(path, OPEN_MODE_CREATE, ACCESS_READ_WRITE, SHARE_WRITE);
    ASSERT_NE(stream, nullptr);
    // The end is at 0 while the stream is still open: the 50 bytes go when the file is opened, not
    // when it is closed.
    EXPECT_EQ(set.Seek(stream, 0, SEEK_FROM_END), 0);
    uint8_t byte = 0;
    EXPECT_EQ(set.Read(stream, &byte, 1), 0u);
    set.Close(stream);
    EXPECT_EQ(FileSizeOf(path), 0);
}

TEST_F(FileRedirectsTest, WrittenBytesReadBackAndTheCallersBufferStays) {
    const std::string path = scratch.File("roundtrip");
    FileRedirects redirects(set);
    KernelStream* stream = set.Open(path, OPEN_MODE_CREATE, ACCESS_READ_WRITE, SHARE_WRITE);
    ASSERT_NE(stream, nullptr);
    const std::vector<uint8_t> original = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<uint8_t> buffer = original;
    EXPECT_EQ(set.Write(stream, buffer.data(), 10), 10u);
    EXPECT_EQ(buffer, original);
    // Nothing is kept back: the bytes are in the file before Close.
    EXPECT_EQ(FileSizeOf(path), 10);
    EXPECT_EQ(set.Seek(stream, 0, SEEK_FROM_START), 0);
    std::vector<uint8_t> back(10, 0);
    EXPECT_EQ(set.Read(stream, back.data(), 10), 10u);
    EXPECT_EQ(back, original);
    // The position is at the end after ten bytes, and a read there gives 0 rather than an error.
    EXPECT_EQ(set.Read(stream, back.data(), 10), 0u);
    // Counted from position 10: 10 - 3 = 7. The next seek counts from the end instead, 10 - 2 = 8,
    // whatever the position was.
    EXPECT_EQ(set.Seek(stream, -3, SEEK_FROM_CURRENT), 7);
    EXPECT_EQ(set.Seek(stream, -2, SEEK_FROM_END), 8);
    set.Close(stream);
    EXPECT_EQ(FileSizeOf(path), 10);
}

TEST_F(FileRedirectsTest, FailuresShowAsNoStreamAndShortCounts) {
    FileRedirects redirects(set);
    // Creating a file does not create the directories above it.
    EXPECT_EQ(set.Open(scratch.File("missing/dir/file"), OPEN_MODE_CREATE, ACCESS_READ_WRITE,
                       SHARE_WRITE),
              nullptr);
    EXPECT_EQ(set.Open(scratch.File("absent"), OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ), nullptr);
    uint8_t byte = 0;
    EXPECT_EQ(set.Read(nullptr, &byte, 1), 0u);
    EXPECT_EQ(set.Write(nullptr, &byte, 1), 0u);
    // Seek answers with a position, and 0 is a valid one, so failure has to be -1, while Read and
    // Write can report it as a count of 0.
    EXPECT_EQ(set.Seek(nullptr, 0, SEEK_FROM_START), -1);
    set.Close(nullptr);

    // A file opened for reading takes no bytes.
    scratch.Write("readonly", std::vector<uint8_t>{1, 2, 3});
    KernelStream* stream =
        set.Open(scratch.File("readonly"), OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(set.Write(stream, &byte, 1), 0u);
    uint8_t bytes[8] = {};
    // Asked for 8 bytes, it gives the 3 there are, from the start: the refused write did not move
    // the position.
    EXPECT_EQ(set.Read(stream, bytes, 8), 3u);
    set.Close(stream);
}

} // namespace
} // namespace Pixmora::Kernel::Codecs
