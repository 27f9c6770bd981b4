#pragma once

#include "siblings/pdf/raster/ByteSource.h"

#include <memory>

namespace Pixmora::Kernel::Codecs {
class StreamReader;
}

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// The file's bytes from the image operator's token on: the white-space character that ends the
// token (CR LF counting as one) is skipped, as the interpreter's scanner consumes it, and the
// rest is read in blocks until the stream ends. Without `afterToken` the bytes from `position`
// on, all of them.
class FileSource final : public ByteSource {
public:
    FileSource(StreamReader& reader, uint64_t position, bool afterToken = true);
    size_t Read(std::span<uint8_t> out) override;

private:
    bool Fill();

    StreamReader& reader_;
    uint64_t position_;
    bool started_;
    std::unique_ptr<uint8_t[]> block_; // for a stream the kernel does not hold in memory
    const uint8_t* data_ = nullptr;    // the bytes at hand: the kernel's, or the block
    // Reads grow from a small block to the whole one, so that the short data of one band of a
    // picture costs no more than it holds.
    size_t fill_;
    size_t pos_ = 0;
    size_t end_ = 0;
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
