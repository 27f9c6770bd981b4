/*
 * Resamples a picture with a box filter in integer arithmetic: it adds up the source pixels under
 * each output pixel and divides by their number. Source rows are read one at a time, and the sums
 * start afresh for each output row, so beyond the result itself the memory needed depends on the
 * widths alone.
 */
#include "cli/PictureScaler.h"

#include <algorithm>

namespace PixmoraCli {

std::vector<uint8_t> ScaledPixels(const BitmapRows& rows, int64_t width, int64_t height,
                                  int channels) {
    const int64_t w = rows.Width();
    const int64_t h = rows.Height();
    std::vector<uint8_t> out(static_cast<size_t>(width * height * channels));
    std::vector<uint8_t> source(static_cast<size_t>(w * channels));
    std::vector<uint64_t> sums(static_cast<size_t>(width * channels));
    std::vector<uint64_t> counts(static_cast<size_t>(width));
    // Each output column's source columns, computed once.
    std::vector<int64_t> first(static_cast<size_t>(width));
    std::vector<int64_t> last(static_cast<size_t>(width));
    for (int64_t x = 0; x < width; ++x) {
        first[static_cast<size_t>(x)] = std::min(w - 1, x * w / width);
        // Shrinking 10 columns to 4 gives the spans 0-2, 2-5, 5-7 and 7-10 (end excluded), without
        // gap or overlap. Enlarging 2 to 4 would give empty spans, so the end is at least one past
        // the start and columns repeat.
        last[static_cast<size_t>(x)] =
            std::max(first[static_cast<size_t>(x)] + 1, std::min(w, (x + 1) * w / width));
    }
    for (int64_t ty = 0; ty < height; ++ty) {
        const int64_t y0 = std::min(h - 1, ty * h / height);
        const int64_t y1 = std::max(y0 + 1, std::min(h, (ty + 1) * h / height));
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
        for (int64_t y = y0; y < y1; ++y) {
            if (channels == 4) {
                rows.Rgba(static_cast<int32_t>(y), source.data());
            } else {
                rows.Rgb(static_cast<int32_t>(y), source.data());
            }
            for (int64_t tx = 0; tx < width; ++tx) {
                const auto t = static_cast<size_t>(tx);
                for (int64_t x = first[t]; x < last[t]; ++x) {
                    for (int c = 0; c < channels; ++c) {
                        sums[t * channels + c] += source[static_cast<size_t>(x * channels + c)];
                    }
                }
                // Grows with each source row: 3 columns over 2 rows make 6 pixels.
                counts[t] += static_cast<uint64_t>(last[t] - first[t]);
            }
        }
        uint8_t* row = out.data() + static_cast<size_t>(ty * width * channels);
        for (int64_t tx = 0; tx < width; ++tx) {
            const uint64_t n = std::max<uint64_t>(1, counts[static_cast<size_t>(tx)]);
            for (int c = 0; c < channels; ++c) {
                const uint64_t sum = sums[static_cast<size_t>(tx * channels + c)];
                // Adding half of n rounds to the nearest value: a sum of 7 over 2 pixels gives 4.
                row[tx * channels + c] = static_cast<uint8_t>((sum + n / 2) / n);
            }
        }
    }
    return out;
}

} // namespace PixmoraCli
