#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Pixmora::Kernel::Codecs::Siblings {

// Bytes of one kernel bitmap row: whole 32-bit words, as Pxm_InitBitmap lays rows out.
inline uint64_t BitmapBytesPerLine(uint32_t width, uint32_t bits) {
    return ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
}

// FILEINFO::SizeMem for a bitmap of that shape, held at INT32_MAX when it is larger.
inline int32_t BitmapSizeMem(uint32_t width, uint32_t height, uint32_t bits) {
    const uint64_t bytes = BitmapBytesPerLine(width, bits) * height; // < 2^32 * 2^32 / 8 * 4
    return static_cast<int32_t>(
        std::min<uint64_t>(bytes, static_cast<uint64_t>(std::numeric_limits<int32_t>::max())));
}

// Bytes of the pixels of one row, without the padding to a word.
inline uint64_t PackedRowBytes(uint32_t width, uint32_t bits) {
    return (static_cast<uint64_t>(width) * bits + 7) / 8;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
