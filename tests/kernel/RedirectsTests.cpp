/*
 * Exercises the sets of file callbacks that codecs receive: one works on disk, the other on a
 * MemoryFileSystem. The parameterized tests run the same steps on both, so the two have to behave
 * alike. Open hands out a raw stream pointer that goes back through Close, which also writes out
 * pending bytes. A separate test covers how the memory set falls back to the disk.
 */
#include "host/Redirects.h"
#include "kernel/Streams.h"
#include "tests/kernel/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Pixmora::Kernel {
namespace {

using Codecs::ACCESS_READ;
using Codecs::ACCESS_READ_WRITE;
using Codecs::KernelCodecsRedirects;
using Codecs::OPEN_MODE_CREATE;
using Codecs::OPEN_MODE_OPEN;
using Codecs::SEEK_FROM_START;
using Codecs::SHARE_WRITE;

// Parameter 0 selects the disk set and 1 the memory set. The tests reach either one through path_
// and contents_, so they need no cases of their own.
class RedirectsTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Ok());
        if (GetParam() == 0) {
            set_ = FileSystemRedirects();
            path_ = [this](const std::string& n) { return dir_.File(n); };
            contents_ = [](const std::string& p) { return Testing::ReadAll(p); };
        } else {
            // The set keeps using files_ rather than a copy, so files_ must outlive it; being
            // declared before set_, it is destroyed after it.
            set_ = MemoryRedirects(files_);
            path_ = [](const std::string& n) { return n; };
            contents_ = [this](const std::string& p) {
                auto bytes = files_.Get(p);
                // A name that is not held reads as empty, so a lost file fails the comparison
                // instead of dereferencing null.
                return bytes != nullptr ? *bytes : std::vector<uint8_t>{};
            };
        }
    }
    Testing::TempDir dir_;
    MemoryFileSystem files_;
    KernelCodecsRedirects set_;
    std::function<std::string(const std::string&)> path_;
    std::function<std::vector<uint8_t>(const std::string&)> contents_;
};

TEST_P(RedirectsTest, WriteCloseAndReadBack) {
    const std::string path = path_("out.bin");
    KernelStream* stream = set_.Open(path, OPEN_MODE_CREATE, ACCESS_READ_WRITE, SHARE_WRITE);
    ASSERT_NE(stream, nullptr);
    const std::vector<uint8_t> data = Testing::Pattern(10);
    // Kept to show that Write leaves the caller's buffer unchanged.
    const std::vector<uint8_t> copy = data;
    EXPECT_EQ(set_.Write(stream, data.data(), 10), 10u);
    EXPECT_EQ(data, copy);
    EXPECT_EQ(set_.Seek(stream, 0, SEEK_FROM_START), 0);
    std::vector<uint8_t> back(10);
    EXPECT_EQ(set_.Read(stream, back.data(), 10), 10u);
    EXPECT_EQ(back, data);
    // The read before this one consumed all 10 bytes, so this one finds the end and returns 0.
    EXPECT_EQ(set_.Read(stream, back.data(), 10), 0u);
    set_.Close(stream); // writes out what the stream buffered
    EXPECT_EQ(contents_(path), data);

    KernelStream* again = set_.Open(path, OPEN_MODE_OPEN, ACCESS_READ, SHARE_WRITE);
    ASSERT_NE(again, nullptr);
    // The set must pass the access mode on to the stream: opened for reading, it accepts no bytes.
    EXPECT_EQ(set_.Write(again, data.data(), 10), 0u);
    set_.Close(again);
}

// A failed Open gives null, and a codec may pass that on unchecked. Every call must accept it: 0
// bytes moved, -1 from Seek, and a Close that does nothing.
TEST_P(RedirectsTest, MissingFileAndNullStream) {
    EXPECT_EQ(set_.Open(path_("missing"), OPEN_MODE_OPEN, ACCESS_READ, 0), nullptr);
    uint8_t byte = 0;
    EXPECT_EQ(set_.Read(nullptr, &byte, 1), 0u);
    EXPECT_EQ(set_.Write(nullptr, &byte, 1), 0u);
    EXPECT_EQ(set_.Seek(nullptr, 0, SEEK_FROM_START), -1);
    set_.Close(nullptr);
}

// Codecs hand the caller's set names of files they wrote themselves; a memory set must find them.
TEST(MemoryRedirectsTest, OpensFilesItDoesNotHoldInTheFileSystemAndCreatesInMemory) {
    Testing::TempDir dir;
    ASSERT_TRUE(dir.Ok());
    const std::string onDisk = dir.File("section.ps");
    Testing::WriteAll(onDisk, Testing::Pattern(7));
    MemoryFileSystem files;
    files.Put("held", {1, 2, 3});
    KernelCodecsRedirects set = MemoryRedirects(files);

    // One name exists only on disk and the other only in memory; both must open through the same
    // set.
    const struct {
        std::string name;
        std::vector<uint8_t> expected;
    } reads[] = {{onDisk, Testing::Pattern(7)}, {"held", {1, 2, 3}}};
    for (const auto& c : reads) {
        KernelStream* stream = set.Open(c.name, OPEN_MODE_OPEN, ACCESS_READ, 0);
        ASSERT_NE(stream, nullptr) << c.name;
        std::vector<uint8_t> back(16);
        // Cuts the 16 bytes to the count actually read, so the comparison checks length and
        // contents together.
        back.resize(set.Read(stream, back.data(), 16));
        set.Close(stream);
        EXPECT_EQ(back, c.expected) << c.name;
    }
    EXPECT_EQ(set.Open(dir.File("missing"), OPEN_MODE_OPEN, ACCESS_READ, 0), nullptr);

    // A name held in memory hides the file of that name; creating never touches the disk.
    files.Put(onDisk, {9});
    // On disk this file has 7 bytes; reading the single 9 proves that the copy in memory is found
    // first.
    KernelStream* shadowed = set.Open(onDisk, OPEN_MODE_OPEN, ACCESS_READ, 0);
    uint8_t byte = 0;
    EXPECT_EQ(set.Read(shadowed, &byte, 1), 1u);
    EXPECT_EQ(byte, 9);
    set.Close(shadowed);
    const std::string created = dir.File("created");
    // Nothing is written, yet the empty file must remain in memory after its stream is closed.
    set.Close(set.Open(created, OPEN_MODE_CREATE, ACCESS_READ_WRITE, 0));
    EXPECT_NE(files.Get(created), nullptr);
    EXPECT_FALSE(std::filesystem::exists(created));
}

// Gives readable names such as Sets/RedirectsTest.WriteCloseAndReadBack/Memory instead of bare
// indexes.
INSTANTIATE_TEST_SUITE_P(Sets, RedirectsTest, ::testing::Values(0, 1), [](const auto& info) {
    return info.param == 0 ? "FileSystem" : "Memory";
});

} // namespace
} // namespace Pixmora::Kernel
