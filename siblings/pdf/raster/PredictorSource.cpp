/*
 * Restores rows that were stored as differences from their neighbours. Each call reads one row,
 * led by a filter type byte in the PNG case, undoes the differences in place and hands the row
 * out. The PNG filters also need the restored row above, so rows must be decoded strictly in
 * order. Parameters that give no valid row size stop the source at construction.
 */
#include "siblings/pdf/raster/PredictorSource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

namespace {

// Rows of up to 64 MiB: far past any picture the pixel limit lets through, and a bound on the
// two row buffers whatever the parameters say.
constexpr uint64_t kMaxRowBytes = uint64_t{64} << 20;

// Picks whichever of left (a), above (b) and corner (c) is nearest to a + b - c, ties going to a,
// then b. For 50, 60 and 55 the estimate is 55, so c is chosen. The order of the ties is part of
// the PNG format.
uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) {
        return static_cast<uint8_t>(a);
    }
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

} // namespace

size_t PredictorSource::RowBytesOf(const FilterStep& step) {
    const int b = step.bitsPerComponent;
    if ((b != 1 && b != 2 && b != 4 && b != 8 && b != 16) || step.colors < 1 || step.colors > 32 ||
        step.columns < 1) {
        return 0;
    }
    // Widened to 64 bits before multiplying. Rows are padded to whole bytes: 10 columns of one
    // 1-bit component are 10 bits, so 2 bytes.
    const uint64_t bits = uint64_t(step.columns) * uint64_t(step.colors) * uint64_t(b);
    const uint64_t bytes = (bits + 7) / 8;
    return bytes > kMaxRowBytes ? 0 : static_cast<size_t>(bytes);
}

PredictorSource::PredictorSource(ByteSource& below, const FilterStep& step)
    : below_(below), png_(step.predictor >= 10), colors_(step.colors), bits_(step.bitsPerComponent),
      rowBytes_(RowBytesOf(step)),
      pixelBytes_(std::max<size_t>(1, size_t(step.colors) * size_t(step.bitsPerComponent) / 8)),
      row_(rowBytes_), previous_(png_ ? rowBytes_ : 0) {
    if (rowBytes_ == 0) {
        Stop(SourceStatus::Damaged);
    }
}

void PredictorSource::UndoTiff() {
    const size_t n = rowBytes_;
    uint8_t* r = row_.data();
    if (bits_ == 8) {
        // Runs left to right because each byte adds the already restored one of the same
        // component, one pixel back. The first pixel is stored as it is.
        for (size_t i = size_t(colors_); i < n; ++i) {
            r[i] = static_cast<uint8_t>(r[i] + r[i - size_t(colors_)]);
        }
        return;
    }
    if (bits_ == 16) {
        const size_t step = size_t(colors_) * 2;
        for (size_t i = step; i + 1 < n; i += 2) {
            // Samples are high byte first, and the carry must pass between the two bytes, so they
            // are added as one 16-bit number.
            const unsigned left = unsigned(r[i - step]) << 8 | r[i - step + 1];
            const unsigned here = unsigned(r[i]) << 8 | r[i + 1];
            const unsigned sum = (left + here) & 0xFFFF;
            r[i] = static_cast<uint8_t>(sum >> 8);
            r[i + 1] = static_cast<uint8_t>(sum);
        }
        return;
    }
    // 1, 2 and 4 bits: sample by sample, modulo the sample's range.
    const size_t samples = n * 8 / size_t(bits_);
    const unsigned mask = (1u << bits_) - 1;
    auto get = [&](size_t k) {
        const size_t bit = k * size_t(bits_);
        return (r[bit >> 3] >> (8 - bits_ - int(bit & 7))) & mask;
    };
    auto put = [&](size_t k, unsigned v) {
        const size_t bit = k * size_t(bits_);
        const int shift = 8 - bits_ - int(bit & 7);
        // Clears the sample's bits before setting them, leaving its neighbours alone. The mask
        // also wraps the sum: at 2 bits, 3 + 2 is stored as 1.
        r[bit >> 3] = static_cast<uint8_t>((r[bit >> 3] & ~(mask << shift)) | (v & mask) << shift);
    };
    for (size_t k = size_t(colors_); k < samples; ++k) {
        put(k, get(k) + get(k - size_t(colors_)));
    }
}

bool PredictorSource::UndoPng(uint8_t type) {
    uint8_t* r = row_.data();
    // All zeros for the first row, as the PNG filters expect.
    const uint8_t* up = previous_.data();
    const size_t n = rowBytes_;
    const size_t d = pixelBytes_;
    switch (type) {
    case 0:
        break;
    case 1:
        for (size_t i = d; i < n; ++i) {
            r[i] = static_cast<uint8_t>(r[i] + r[i - d]);
        }
        break;
    case 2:
        for (size_t i = 0; i < n; ++i) {
            r[i] = static_cast<uint8_t>(r[i] + up[i]);
        }
        break;
    case 3:
        for (size_t i = 0; i < n; ++i) {
            const int left = i >= d ? r[i - d] : 0;
            // The sum is taken as int, so it does not wrap before halving: 200 and 100 average to
            // 150.
            r[i] = static_cast<uint8_t>(r[i] + (left + up[i]) / 2);
        }
        break;
    case 4:
        for (size_t i = 0; i < n; ++i) {
            const int left = i >= d ? r[i - d] : 0;
            const int corner = i >= d ? up[i - d] : 0;
            r[i] = static_cast<uint8_t>(r[i] + Paeth(left, up[i], corner));
        }
        break;
    default:
        return false;
    }
    // Must follow the filter, since the next row is predicted from restored bytes. Type 0 rows are
    // kept too, as the next row may refer to them.
    std::memcpy(previous_.data(), r, n);
    return true;
}

bool PredictorSource::NextPiece() {
    uint8_t type = 0;
    if (png_ && below_.Read(std::span<uint8_t>(&type, 1)) != 1) {
        StopAsBelow(below_);
        return false;
    }
    const size_t got = below_.Read(row_);
    if (got < rowBytes_) {
        // A short last row: what arrived of it, filtered as far as it goes.
        std::fill(row_.begin() + static_cast<ptrdiff_t>(got), row_.end(), uint8_t{0});
        StopAsBelow(below_);
    }
    if (png_) {
        if (!UndoPng(type)) {
            Stop(SourceStatus::Damaged);
            return false;
        }
    } else {
        UndoTiff();
    }
    // Only the bytes that arrived go out, not the zero fill; an empty row gives no piece.
    Hold(row_.data(), got);
    return got > 0;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
