#pragma once

#include "host/Export.h"
#include "host/KernelObject.h"
#include "host/Redirects.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Pixmora::Kernel {

// Where a seek by `offset` from `origin` lands: from 0, from `current`, or from what `end()`
// answers (negative: the end cannot be told). -1 for another origin, a target before 0 or past
// `limit`.
template <typename End>
int64_t SeekTarget(int64_t offset, int32_t origin, int64_t current, int64_t limit, End&& end) {
    int64_t base = 0;
    switch (origin) {
    case Codecs::SEEK_FROM_START:
        break;
    case Codecs::SEEK_FROM_CURRENT:
        base = current;
        break;
    case Codecs::SEEK_FROM_END:
        base = end();
        if (base < 0) {
            return -1;
        }
        break;
    default:
        return -1;
    }
    if ((offset > 0 && base > limit - offset) || base + offset < 0) {
        return -1;
    }
    return base + offset;
}

// The kernel's seekable byte stream. Codecs never see this class: they pass the handle to the
// operations of a redirect set.
class PXM_API KernelStream {
public:
    virtual ~KernelStream();
    // Bytes moved; fewer than asked at the end of the stream or on failure, 0 for count <= 0.
    virtual uint32_t Read(uint8_t* buffer, int32_t count) = 0;
    virtual uint32_t Write(const uint8_t* buffer, int32_t count) = 0;
    // The new position, or -1 when the target is before the start or the stream cannot seek.
    virtual int64_t Seek(int64_t offset, int32_t origin) = 0;
    // Writes out buffered data; false when that failed.
    virtual bool Flush() = 0;
};

// A file of the file system behind a large buffer, so that small reads and writes cost no
// system call. Closing (destroying) it writes out what is buffered.
class PXM_API FileStream final : public KernelStream {
public:
    static constexpr size_t BUFFER_SIZE = 256 * 1024;

    // Opens `path` with the redirect codes: mode 2 creates or empties, 3 opens an existing file;
    // access 1 reads, 3 reads and writes. Null when the file cannot be opened.
    static std::unique_ptr<FileStream> Open(const std::string& path, int32_t mode, int32_t access);
    ~FileStream() override;

    uint32_t Read(uint8_t* buffer, int32_t count) override;
    uint32_t Write(const uint8_t* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, int32_t origin) override;
    bool Flush() override;

private:
    FileStream(int fd, bool writable);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A stream over bytes in memory, shared with whoever made it. Writing past the end grows them.
class PXM_API MemoryStream final : public KernelStream {
public:
    explicit MemoryStream(std::shared_ptr<std::vector<uint8_t>> bytes, bool writable = true);
    ~MemoryStream() override;

    uint32_t Read(uint8_t* buffer, int32_t count) override;
    uint32_t Write(const uint8_t* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, int32_t origin) override;
    bool Flush() override { return true; }

    const std::shared_ptr<std::vector<uint8_t>>& Bytes() const { return bytes_; }

private:
    std::shared_ptr<std::vector<uint8_t>> bytes_;
    int64_t position_ = 0;
    bool writable_;
};

// A named set of in-memory files, for applications that hold files in memory, for tests and
// for fuzzing. Thread-safe.
class PXM_API MemoryFileSystem {
public:
    void Put(const std::string& name, std::vector<uint8_t> bytes);
    // The file's bytes, shared with any open stream; null when there is no such file.
    std::shared_ptr<std::vector<uint8_t>> Get(const std::string& name) const;
    bool Remove(const std::string& name);
    // Open as the redirect contract says: mode 2 creates or empties, mode 3 opens an existing
    // file (null when there is none); access 1 gives a read-only stream.
    std::unique_ptr<MemoryStream> Open(const std::string& name, int32_t mode, int32_t access);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> files_;
};

// A redirect set whose five operations work on the file system through FileStream. Close
// deletes the stream.
PXM_API Codecs::KernelCodecsRedirects FileSystemRedirects();
// A redirect set over `files`, which must outlive it. Opening an existing file that `files` does
// not hold opens it in the file system; creating a file creates it in `files`.
PXM_API Codecs::KernelCodecsRedirects MemoryRedirects(MemoryFileSystem& files);

} // namespace Pixmora::Kernel
