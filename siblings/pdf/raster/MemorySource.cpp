/*
 * Copies bytes in order from a block held in memory; a request that just fits the rest leaves End
 * for the next read.
 */
#include "siblings/pdf/raster/MemorySource.h"

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

size_t MemorySource::Read(std::span<uint8_t> out) {
    const size_t n = std::min(out.size(), size_ - pos_);
    if (n > 0) {
        std::memcpy(out.data(), data_ + pos_, n);
    }
    pos_ += n;
    if (n < out.size()) {
        Stop(SourceStatus::End);
    }
    return n;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
