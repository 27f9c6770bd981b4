#pragma once

#include "host/Export.h"
#include "host/Redirects.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Pixmora::Kernel {

// One reading of a file for a describe and the load that follows it: the file is opened once
// through the caller's redirect set and every codec reads it through views of their own, each
// with its own position. While keeping is on, what is read from the start of the file on is kept
// in memory (up to KEEP_LIMIT bytes; nothing of a MemoryStream), so that the next codec, and the
// load, read it from there instead of from the file again. One thread at a time.
class PXM_API FileReading {
public:
    static constexpr size_t KEEP_LIMIT = size_t{128} << 20;

    // Opens `name` for reading through `redirects`, which must outlive the reading and its views;
    // null when it cannot be opened.
    static std::unique_ptr<FileReading> Open(Codecs::KernelCodecsRedirects& redirects,
                                             const std::string& name);
    ~FileReading();
    FileReading(const FileReading&) = delete;
    FileReading& operator=(const FileReading&) = delete;

    // A new stream over the file at position 0, which the caller destroys.
    std::unique_ptr<KernelStream> View();
    // Up to `count` of the file's first bytes (fewer for a shorter file), read once.
    std::span<const uint8_t> FirstBytes(size_t count);
    void Keep(bool keep);
    // The caller's set, except that opening the reading's own name for reading gives a new view
    // (which the set's Close destroys), so a codec's load does not open the file again. It
    // refers to the reading, which must outlive it.
    Codecs::KernelCodecsRedirects Redirects();

    struct Shared;

private:
    explicit FileReading(std::shared_ptr<Shared> shared, std::string name);
    std::shared_ptr<Shared> shared_;
    std::string name_;
    Codecs::KernelCodecsRedirects* caller_ = nullptr;
    std::vector<uint8_t> first_;
    bool firstRead_ = false;
};

} // namespace Pixmora::Kernel
