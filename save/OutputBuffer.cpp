/*
 * Gathers output in one block and sends it on through WriteOut, which clears ok_ for good at the
 * first short write. Put copies bytes in; Reserve gives space to fill directly, which Commit then
 * counts. The owner must call Flush at the end, as destruction writes nothing out.
 */
#include "save/OutputBuffer.h"

#include <cstring>
#include <limits>
#include <new>

namespace Pixmora::Kernel::Codecs {

OutputBuffer::OutputBuffer(SAVEDISPATCH& dispatch, KernelStream* stream)
    : dispatch_(dispatch), stream_(stream), buffer_(new (std::nothrow) char[OUTPUT_BUFFER_SIZE]),
      ok_(buffer_ != nullptr) {}

void OutputBuffer::WriteOut(const char* bytes, size_t count) {
    static_assert(OUTPUT_BUFFER_SIZE <= std::numeric_limits<int32_t>::max());
    if (!ok_ || count == 0) {
        return;
    }
    const auto n = static_cast<int32_t>(count);
    const uint32_t done =
        dispatch_.pRedirects->Write(stream_, reinterpret_cast<const uint8_t*>(bytes), n);
    ok_ = done == static_cast<uint32_t>(n);
    written_ += count;
}

char* OutputBuffer::Reserve(size_t count) {
    if (OUTPUT_BUFFER_SIZE - used_ < count) {
        Flush();
    }
    return buffer_.get() + used_;
}

void OutputBuffer::Put(const void* bytes, size_t count) {
    const auto* from = static_cast<const char*>(bytes);
    while (count > 0 && ok_) {
        if (used_ == OUTPUT_BUFFER_SIZE) {
            Flush();
        }
        const size_t room = OUTPUT_BUFFER_SIZE - used_;
        const size_t take = count < room ? count : room;
        std::memcpy(buffer_.get() + used_, from, take);
        used_ += take;
        from += take;
        count -= take;
    }
}

bool OutputBuffer::Flush() {
    const size_t count = used_;
    // Emptied even when the write fails, so that Reserve always has room to hand out and a writer
    // can check Ok() later.
    used_ = 0;
    WriteOut(buffer_.get(), count);
    return ok_;
}

} // namespace Pixmora::Kernel::Codecs
