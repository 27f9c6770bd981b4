#pragma once

#include "host/Records.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace Pixmora::Kernel::Codecs {

// Gathers the writer's small pieces of output into writes of OUTPUT_BUFFER_SIZE bytes through
// the record's redirect set, and remembers the first write that came short: after it nothing
// more is written and Ok() stays false. A redirect that raises passes its error on; the bytes
// still buffered are then dropped with the object.
class OutputBuffer {
public:
    static constexpr size_t OUTPUT_BUFFER_SIZE = 256 * 1024;

    OutputBuffer(SAVEDISPATCH& dispatch, KernelStream* stream);
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // False when the buffer could not be had; nothing can be written then.
    bool Allocated() const { return buffer_ != nullptr; }
    bool Ok() const { return ok_; }

    // Room for at least `count` bytes at the end of the buffer (count at most
    // OUTPUT_BUFFER_SIZE), writing out what it holds when needed; Commit the bytes used.
    char* Reserve(size_t count);
    void Commit(size_t count) { used_ += count; }

    void Put(const void* bytes, size_t count);
    void Put(std::string_view text) { Put(text.data(), text.size()); }

    // Writes out what the buffer holds; returns Ok().
    bool Flush();
    // Bytes handed to Put, Reserve and Commit so far, written out or not.
    uint64_t Position() const { return written_ + used_; }

private:
    void WriteOut(const char* bytes, size_t count);

    SAVEDISPATCH& dispatch_;
    KernelStream* stream_;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
    uint64_t written_ = 0;
    bool ok_;
};

} // namespace Pixmora::Kernel::Codecs
