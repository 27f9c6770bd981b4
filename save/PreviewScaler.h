#pragma once

#include "host/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Pixmora::Kernel::Codecs {

// The preview's size: the picture's own when its longer side is at most `longest`, else scaled
// so that the longer side is `longest` (the shorter one rounded, at least 1).
void PreviewSize(int32_t width, int32_t height, uint32_t longest, int32_t& previewWidth,
                 int32_t& previewHeight);

// Shrinks rows handed to it top row first into an 8-bit grey or 24-bit RGB bitmap, each preview
// pixel the mean of the box of picture pixels it covers (rounded). 1-bit rows (1 white) count as
// grey 0 and 255.
class PreviewScaler {
public:
    // RESULT_SUCCESS, RESULT_NO_MEMORY, or RESULT_INVALID_PARAMETER for an empty picture or a
    // depth other than 1, 8 and 24.
    int32_t Begin(int32_t width, int32_t height, int32_t bits, uint32_t longest);
    // Row `y` of the picture (rows must come in order, each once).
    void AddRow(const uint8_t* row);
    // The preview, whole once every row was added.
    BitmapHandle& Bitmap() { return bitmap_; }

private:
    void EmitRow();

    BitmapHandle bitmap_;
    int32_t width_ = 0, height_ = 0, bits_ = 8, channels_ = 1;
    int32_t rowsIn_ = 0, previewRow_ = 0, rowsInBox_ = 0;
    std::vector<uint32_t> columnOf_;    // picture column -> preview column
    std::vector<uint32_t> columnWidth_; // preview column -> picture columns it covers
    std::vector<uint64_t> sums_;        // per preview column and channel
};

} // namespace Pixmora::Kernel::Codecs
