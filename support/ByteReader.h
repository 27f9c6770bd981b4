#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Pixmora::Kernel::Codecs {

// Reads a file through one large buffer: single bytes cost no call, whole rows go straight to
// their destination. A read error raises ResultError (RESULT_FILE_READ); the end of the file is
// not an error.
class ByteReader {
public:
    // Opens `path`; ResultError (RESULT_FILE_OPEN) when it cannot be opened.
    explicit ByteReader(const std::string& path);
    ~ByteReader();
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    // The next byte, or -1 at the end of the file.
    int Peek() {
        if (pos_ == end_ && !Fill()) {
            return -1;
        }
        return buffer_[pos_];
    }
    int Get() {
        const int c = Peek();
        if (c >= 0) {
            ++pos_;
        }
        return c;
    }
    // Up to `count` bytes into `out`; fewer only at the end of the file.
    size_t Read(uint8_t* out, size_t count);
    // Bytes left in the file when it is a regular file of known size.
    std::optional<uint64_t> Remaining() const;
    const std::string& Path() const { return path_; }

private:
    bool Fill();

    std::string path_;
    int fd_ = -1;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    uint64_t consumed_ = 0; // bytes read from the file into the buffer or past it
    std::optional<uint64_t> size_;
};

} // namespace Pixmora::Kernel::Codecs
