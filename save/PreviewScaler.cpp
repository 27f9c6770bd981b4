/*
 * Shrinks a picture to a small bitmap by averaging boxes of pixels, holding only one row of sums
 * at a time. Begin sizes the bitmap and maps each picture column to a preview column; AddRow adds
 * samples into sums_ and calls EmitRow when a box of rows is complete. Begin must have succeeded
 * before the first AddRow.
 */
#include "save/PreviewScaler.h"

#include "host/KernelMethods.h"
#include "host/Results.h"

#include <algorithm>
#include <new>

namespace Pixmora::Kernel::Codecs {

void PreviewSize(int32_t width, int32_t height, uint32_t longest, int32_t& previewWidth,
                 int32_t& previewHeight) {
    const int64_t side = std::max(width, height);
    if (side <= static_cast<int64_t>(longest)) {
        previewWidth = width;
        previewHeight = height;
        return;
    }
    // Adding side / 2 rounds to nearest: 3000 x 1000 with longest 256 gives 256 and (256000 +
    // 1500) / 3000 = 85. The products need 64 bits.
    const auto scaled = [&](int64_t v) {
        return static_cast<int32_t>(std::max<int64_t>(1, (v * longest + side / 2) / side));
    };
    previewWidth = scaled(width);
    previewHeight = scaled(height);
}

int32_t PreviewScaler::Begin(int32_t width, int32_t height, int32_t bits, uint32_t longest) {
    if (width <= 0 || height <= 0 || (bits != 1 && bits != 8 && bits != 24)) {
        return RESULT_INVALID_PARAMETER;
    }
    width_ = width;
    height_ = height;
    bits_ = bits;
    channels_ = bits == 24 ? 3 : 1;
    int32_t pw = 0, ph = 0;
    PreviewSize(width, height, longest, pw, ph);
    const int32_t r =
        KernelMethods::Pxm_InitBitmap(&bitmap_, sizeof bitmap_, pw, ph, channels_ == 3 ? 24 : 8);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    if (channels_ == 1) {
        std::vector<RgbQuad> grey(256);
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<uint8_t>(i);
            grey[static_cast<size_t>(i)] = RgbQuad{v, v, v, 255};
        }
        KernelMethods::Pxm_SetBitmapNewPalette(&bitmap_, grey.data(), 256);
    }
    bitmap_.Order = ORDER_RGB;
    bitmap_.ViewPerspective = VIEW_TOP_LEFT;
    columnOf_.resize(static_cast<size_t>(width));
    columnWidth_.assign(static_cast<size_t>(pw), 0);
    for (int64_t x = 0; x < width; ++x) {
        // Boxes differ in width when the sizes do not divide: 10 columns onto 4 give widths 3, 2,
        // 3, 2. As pw is at most width, no preview column stays empty.
        const auto column = static_cast<uint32_t>(x * pw / width);
        columnOf_[static_cast<size_t>(x)] = column;
        ++columnWidth_[column];
    }
    sums_.assign(static_cast<size_t>(pw) * static_cast<size_t>(channels_), 0);
    return RESULT_SUCCESS;
}

void PreviewScaler::AddRow(const uint8_t* row) {
    if (rowsIn_ >= height_) {
        return;
    }
    if (bits_ == 1) {
        for (int32_t x = 0; x < width_; ++x) {
            const bool white = ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0;
            sums_[columnOf_[static_cast<size_t>(x)]] += white ? 255 : 0;
        }
    } else {
        for (int32_t x = 0; x < width_; ++x) {
            uint64_t* sum = &sums_[columnOf_[static_cast<size_t>(x)] * channels_];
            for (int32_t c = 0; c < channels_; ++c) {
                sum[c] += row[x * channels_ + c];
            }
        }
    }
    ++rowsIn_;
    ++rowsInBox_;
    // The preview row is done when the next picture row belongs to the next one.
    const int64_t ph = bitmap_.Height;
    // With 10 rows onto 4, three rows give 3 * 4 / 10 = 1, so preview row 0 is complete. After the
    // last row the value is ph, which forces out the final box. The index grows by at most one per
    // row, so no preview row is skipped.
    const int64_t nextRowsBox = rowsIn_ < height_ ? int64_t{rowsIn_} * ph / height_ : ph;
    if (nextRowsBox != previewRow_) {
        EmitRow();
    }
}

void PreviewScaler::EmitRow() {
    uint8_t* out = bitmap_.Row(bitmap_.StorageRow(previewRow_));
    const size_t columns = columnWidth_.size();
    for (size_t p = 0; p < columns; ++p) {
        const uint64_t count = uint64_t{columnWidth_[p]} * static_cast<uint64_t>(rowsInBox_);
        for (int32_t c = 0; c < channels_; ++c) {
            uint64_t& sum = sums_[p * channels_ + c];
            // Rounded mean: a sum of 1000 over 6 pixels gives 1003 / 6 = 167.
            out[p * channels_ + c] =
                static_cast<uint8_t>(count > 0 ? (sum + count / 2) / count : 0);
            sum = 0;
        }
    }
    ++previewRow_;
    rowsInBox_ = 0;
}

} // namespace Pixmora::Kernel::Codecs
