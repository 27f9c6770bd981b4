// The kernel's one reading of a file: views with positions of their own, the bytes read during
// the description kept for the codecs after the first and for the load, the file opened and
// closed once through the caller's set.

#include "host/ReadingBytes.h"
#include "host/Redirects.h"
#include "kernel/FileReading.h"
#include "kernel/Streams.h"
#include "tests/kernel/TempDir.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

namespace Pixmora::Kernel {
namespace {

using Bytes = std::vector<uint8_t>;

// The file system's set, counting what reaches it.
struct Counted {
    Codecs::KernelCodecsRedirects set = FileSystemRedirects();
    int opens = 0;
    int closes = 0;
    uint64_t bytes = 0;

    Counted() {
        auto plain = set;
        set.Open = [this, plain](const std::string& n, int32_t m, int32_t a, int32_t s) {
            ++opens;
            return plain.Open(n, m, a, s);
        };
        set.Read = [this, plain](KernelStream* stream, uint8_t* buffer, int32_t count) {
            const uint32_t got = plain.Read(stream, buffer, count);
            bytes += got;
            return got;
        };
        set.Close = [this, plain](KernelStream* stream) {
            ++closes;
            plain.Close(stream);
        };
    }
};

Bytes ReadAll(Codecs::KernelCodecsRedirects& set, KernelStream* stream, size_t piece) {
    Bytes all;
    Bytes buffer(piece);
    while (uint32_t got = set.Read(stream, buffer.data(), static_cast<int32_t>(piece))) {
        all.insert(all.end(), buffer.begin(), buffer.begin() + got);
    }
    return all;
}

class FileReadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Ok());
        bytes_.resize(700 * 1024 + 3);
        std::iota(bytes_.begin(), bytes_.end(), uint8_t{7});
        path_ = dir_.File("file.bin");
        Testing::WriteAll(path_, bytes_);
    }
    Testing::TempDir dir_;
    Bytes bytes_;
    std::string path_;
};

TEST_F(FileReadingTest, ViewsReadTheFileOnceAndOpenItOnce) {
    Counted files;
    {
        auto reading = FileReading::Open(files.set, path_);
        ASSERT_NE(reading, nullptr);
        const auto head = reading->FirstBytes(4);
        EXPECT_EQ(Bytes(head.begin(), head.end()), (Bytes{7, 8, 9, 10}));
        Codecs::KernelCodecsRedirects set = reading->Redirects();
        auto first = reading->View();
        // Byte by byte, then in large pieces: every view sees the whole file.
        for (size_t piece : {size_t{1}, size_t{100000}}) {
            set.Seek(first.get(), 0, Codecs::SEEK_FROM_START);
            EXPECT_TRUE(ReadAll(set, first.get(), piece) == bytes_) << piece;
        }
        EXPECT_EQ(files.bytes, bytes_.size());
        // The load's open of the same name is another view of the kept bytes.
        KernelStream* load =
            set.Open(path_, Codecs::OPEN_MODE_OPEN, Codecs::ACCESS_READ, Codecs::SHARE_READ);
        ASSERT_NE(load, nullptr);
        EXPECT_EQ(set.Seek(load, 0, Codecs::SEEK_FROM_CURRENT), 0);
        EXPECT_EQ(set.Seek(load, 0, Codecs::SEEK_FROM_END), static_cast<int64_t>(bytes_.size()));
        EXPECT_EQ(set.Seek(load, -1, Codecs::SEEK_FROM_START), -1);
        // Far past the end there is nothing, and no position overflows.
        const int64_t far = std::numeric_limits<int64_t>::max();
        EXPECT_EQ(set.Seek(load, far, Codecs::SEEK_FROM_START), far);
        uint8_t none[4] = {};
        EXPECT_EQ(set.Read(load, none, 4), 0u);
        EXPECT_EQ(set.Seek(load, 5, Codecs::SEEK_FROM_START), 5);
        uint8_t byte = 0;
        EXPECT_EQ(set.Read(load, &byte, 1), 1u);
        EXPECT_EQ(byte, bytes_[5]);
        EXPECT_EQ(set.Write(load, &byte, 1), 0u);
        set.Close(load);
        EXPECT_EQ(files.opens, 1);
        EXPECT_EQ(files.closes, 0);
        EXPECT_EQ(files.bytes, bytes_.size());
        // Another name, and writing, are the caller's.
        KernelStream* other = set.Open(dir_.File("other.bin"), Codecs::OPEN_MODE_CREATE,
                                       Codecs::ACCESS_READ_WRITE, Codecs::SHARE_READ);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(set.Write(other, &byte, 1), 1u);
        set.Close(other);
        EXPECT_EQ(files.opens, 2);
        EXPECT_EQ(files.closes, 1);
    }
    EXPECT_EQ(files.closes, 2); // the reading's own stream, once
}

TEST_F(FileReadingTest, WithoutKeepingTheRestComesFromTheFile) {
    Counted files;
    auto reading = FileReading::Open(files.set, path_);
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(reading->FirstBytes(16).size(), 16u);
    const uint64_t first = files.bytes; // one chunk kept
    ASSERT_LT(first, bytes_.size());
    reading->Keep(false);
    Codecs::KernelCodecsRedirects set = reading->Redirects();
    for (int pass = 0; pass < 2; ++pass) {
        auto view = reading->View();
        EXPECT_TRUE(ReadAll(set, view.get(), 4096) == bytes_) << pass;
        // The kept chunk comes from memory, the rest from the file every time.
        EXPECT_EQ(files.bytes, first + (pass + 1) * (bytes_.size() - first)) << pass;
    }
}

TEST_F(FileReadingTest, AMemoryFileIsReadWhereItIs) {
    MemoryFileSystem memory;
    memory.Put("m", bytes_);
    Codecs::KernelCodecsRedirects set = MemoryRedirects(memory);
    auto reading = FileReading::Open(set, "m");
    ASSERT_NE(reading, nullptr);
    Codecs::KernelCodecsRedirects shared = reading->Redirects();
    for (int pass = 0; pass < 2; ++pass) {
        auto view = reading->View();
        EXPECT_TRUE(ReadAll(shared, view.get(), 65536) == bytes_) << pass;
    }
    EXPECT_EQ(FileReading::Open(set, "missing"), nullptr);
}

// A view's bytes looked at in place are the file's from where the view stands, read from the
// file once; the end of the file gives fewer, and where the reading keeps nothing (keeping off
// past the kept part, a stream that is not a view) there are none.
TEST_F(FileReadingTest, BytesHeldInPlaceAreTheFilesFromTheViewsPosition) {
    Counted files;
    auto reading = FileReading::Open(files.set, path_);
    ASSERT_NE(reading, nullptr);
    Codecs::KernelCodecsRedirects set = reading->Redirects();
    auto view = reading->View();
    size_t got = 0;
    for (const int64_t at : {int64_t{0}, int64_t{300000}, int64_t{100}}) {
        ASSERT_EQ(set.Seek(view.get(), at, Codecs::SEEK_FROM_START), at);
        const uint8_t* held = Codecs::ReadingBytes(view.get(), 200000, got);
        ASSERT_NE(held, nullptr) << at;
        EXPECT_EQ(got, 200000u);
        EXPECT_TRUE(Bytes(held, held + got) ==
                    Bytes(bytes_.begin() + at, bytes_.begin() + at + 200000))
            << at;
        // The stream stays where it was.
        EXPECT_EQ(set.Seek(view.get(), 0, Codecs::SEEK_FROM_CURRENT), at);
    }
    const int64_t near = static_cast<int64_t>(bytes_.size()) - 10;
    set.Seek(view.get(), near, Codecs::SEEK_FROM_START);
    const uint8_t* tail = Codecs::ReadingBytes(view.get(), 4096, got);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(tail[9], bytes_.back());
    EXPECT_LE(files.bytes, bytes_.size()); // each byte read from the file once
    set.Seek(view.get(), static_cast<int64_t>(bytes_.size()), Codecs::SEEK_FROM_START);
    EXPECT_EQ(Codecs::ReadingBytes(view.get(), 16, got), nullptr);

    // Keeping off: only what is kept already.
    auto other = FileReading::Open(files.set, path_);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->FirstBytes(16).size(), 16u);
    other->Keep(false);
    Codecs::KernelCodecsRedirects otherSet = other->Redirects();
    auto otherView = other->View();
    EXPECT_NE(Codecs::ReadingBytes(otherView.get(), 16, got), nullptr);
    otherSet.Seek(otherView.get(), 600000, Codecs::SEEK_FROM_START);
    EXPECT_EQ(Codecs::ReadingBytes(otherView.get(), 16, got), nullptr);

    // A stream of the caller's own.
    KernelStream* plain =
        files.set.Open(path_, Codecs::OPEN_MODE_OPEN, Codecs::ACCESS_READ, Codecs::SHARE_READ);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Codecs::ReadingBytes(plain, 16, got), nullptr);
    files.set.Close(plain);
}

} // namespace
} // namespace Pixmora::Kernel
