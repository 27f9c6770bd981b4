#pragma once

#include "host/Bitmap.h"
#include "host/Records.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings {

// Hands decoded rows, top row first, to the kernel's load callback of a LOADDISPATCH: allocates
// the bitmap when the kernel has not, sets its palette, storage order and byte order, and calls
// the callback once a row with the flags the kernel expects.
class RowDelivery {
public:
    explicit RowDelivery(LOADDISPATCH& dispatch) : dispatch_(dispatch) {}

    // Prepares the bitmap for `height` rows of `width` pixels at `bits` (1, 8, 24 or 32; 24 and
    // 32 bits in R, G, B(, A) byte order). `palette` is used for 1 and 8 bits. A result code.
    int32_t Begin(uint32_t width, uint32_t height, int32_t bits, std::span<const RgbQuad> palette);

    // The buffer for the next row: RowBytes() bytes of pixels followed by zero padding.
    uint8_t* Row() { return row_.data(); }
    size_t RowBytes() const { return rowBytes_; }

    // Gives the buffer to the callback as image row `row` (0 is the top). The callback's result;
    // any value but RESULT_SUCCESS ends the load with that value.
    int32_t Deliver(uint32_t row);
    // Gives `bytes`, a row of the decoder's own, to the callback as image row `row` without a
    // copy when it holds RowBytes() bytes (the callback reads no more); else through Row().
    int32_t Deliver(uint32_t row, std::span<const uint8_t> bytes);

private:
    int32_t Hand(uint32_t row, uint8_t* buffer);

    LOADDISPATCH& dispatch_;
    std::vector<uint8_t> row_;
    size_t rowBytes_ = 0;
    uint32_t height_ = 0;
};

} // namespace Pixmora::Kernel::Codecs::Siblings
