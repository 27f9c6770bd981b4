#pragma once

#include "host/Redirects.h"

#include <cstddef>
#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Positioned reads through a redirect set. Every position counts from the start that the set's
// Seek gives (the section's first byte through a window).
class StreamReader {
public:
    StreamReader(KernelCodecsRedirects& redirects, KernelStream* stream)
        : redirects_(redirects), stream_(stream) {}

    // Up to `count` bytes from `position`; fewer at the end of the stream or on failure.
    size_t ReadAt(uint64_t position, uint8_t* buffer, size_t count);
    // The same bytes where the kernel holds them in memory (host/ReadingBytes.h), looked at in
    // place while the stream is open: their number in `got`; null when they must be read.
    const uint8_t* View(uint64_t position, size_t count, size_t& got);
    // Moves to the start; false when the stream cannot seek there.
    bool Rewind();
    // Up to `count` bytes from the current position.
    size_t Read(uint8_t* buffer, size_t count);
    // The position of the stream's end: an upper bound of what can be read. Through a window it
    // is the end of the whole underlying file, counted from the section's start. -1 on failure.
    int64_t End();
    // The stream it reads, for whoever asks the kernel what it is (host/ReadingSerial.h).
    KernelStream* Stream() const { return stream_; }

private:
    KernelCodecsRedirects& redirects_;
    KernelStream* stream_;
};

} // namespace Pixmora::Kernel::Codecs
