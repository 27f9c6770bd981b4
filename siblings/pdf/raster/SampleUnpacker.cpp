/*
 * Converts one row of packed samples at a time into the output layout. The constructor does the
 * arithmetic once, tabulating the result for every possible sample value, and notes which
 * shortcuts the layout allows. Unpack then picks the cheapest route: a plain copy, interleaving,
 * byte look-ups or the general bit reader. CMYK goes through its tables into a scratch row before
 * the colour conversion. One-bit grey and masks use no tables.
 */
#include "siblings/pdf/raster/SampleUnpacker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

SampleUnpacker::SampleUnpacker(const ImagePlan& plan, const ImageLayout& layout)
    : layout_(layout), maskPaints_(plan.maskPaints), maskColor_(plan.maskColor) {
    if (layout.output == OutputKind::Gray1 || layout.output == OutputKind::MaskBits ||
        layout.output == OutputKind::MaskGray8 || layout.output == OutputKind::MaskRgb24) {
        return;
    }
    const size_t count = size_t{1} << layout.bits;
    const double top = double(count - 1);
    // Only a candidate so far: each component's table must also prove to map every value to
    // itself.
    bool identity = layout.bits == 8 &&
                    (layout.output == OutputKind::Gray8 || layout.output == OutputKind::Rgb24);
    for (int c = 0; c < layout.components; ++c) {
        std::vector<uint8_t>& table = tables_[size_t(c)];
        table.resize(count);
        if (layout.output == OutputKind::Index8) {
            // Indices: the Decode map from [0, 2^bits - 1] by default, clamped to the palette.
            const double lo = plan.hasDecode ? plan.decode[0] : 0.0;
            const double hi = plan.hasDecode ? plan.decode[1] : top;
            for (size_t s = 0; s < count; ++s) {
                // For 4 bits and a Decode of [15 0], sample 3 becomes index 12. Clamping to hival
                // keeps every index within the palette.
                const double v = std::round(lo + double(s) * (hi - lo) / top);
                table[s] = static_cast<uint8_t>(std::clamp(v, 0.0, double(plan.hival)));
            }
            continue;
        }
        const double lo = plan.hasDecode ? plan.decode[size_t(2 * c)] : 0.0;
        const double hi = plan.hasDecode ? plan.decode[size_t(2 * c + 1)] : 1.0;
        // A picture in bands of rows (tiff2ps writes one image a row) makes an unpacker a band,
        // and a 16-bit table is 65536 entries: the last one made is kept for the next.
        thread_local struct {
            int bits = 0;
            double lo = 0;
            double hi = 0;
            std::vector<uint8_t> table;
        } last;
        // These three values determine the whole table, so equal keys mean equal contents.
        // Components with the same Decode share it as well. The initial bits of 0 keeps the empty
        // table from matching a real depth.
        if (last.bits == layout.bits && last.lo == lo && last.hi == hi) {
            table = last.table;
        } else {
            for (size_t s = 0; s < count; ++s) {
                // At 4 bits, sample 5 gives 5 / 15 * 255 = 85; with a Decode of [1 0] it gives
                // 170.
                const double v = std::clamp(lo + double(s) * (hi - lo) / top, 0.0, 1.0);
                table[s] = static_cast<uint8_t>(std::lround(v * 255.0));
            }
            last.bits = layout.bits;
            last.lo = lo;
            last.hi = hi;
            last.table = table;
        }
        // One differing entry in any component ends the search and rules out the copy for the
        // whole row.
        for (size_t s = 0; identity && s < count; ++s) {
            identity = table[s] == s;
        }
    }
    // Planar identity samples still need interleaving, without the tables.
    identity_ = identity && !layout.planar;
    interleave_ = identity && layout.planar;
    // Holds whatever the Decode map does, so inverted 8-bit samples still take the quicker table
    // route.
    bytes_ = layout.bits == 8 &&
             (layout.output == OutputKind::Gray8 || layout.output == OutputKind::Rgb24);
    if (layout.output == OutputKind::Cmyk24) {
        toRgb_ = ColourTransform::CmykToRgb(SettingsProfiles());
        cmykRow_.resize(size_t{layout.width} * 4);
    }
}

// Reads sample number index, counted from the start of the row, high bit first. The index counts
// components, not pixels, when they are interleaved.
unsigned SampleUnpacker::SampleAt(const uint8_t* row, size_t index) const {
    switch (layout_.bits) {
    case 8:
        return row[index];
    case 16:
        return unsigned(row[2 * index]) << 8 | row[2 * index + 1];
    case 12: {
        const size_t bit = index * 12;
        const uint8_t* p = row + (bit >> 3);
        // A 12-bit sample starts on a byte or in the middle of one. Sample 0 is byte 0 and the
        // upper half of byte 1; sample 1 is the lower half of byte 1 and all of byte 2.
        return (bit & 7) == 0 ? (unsigned(p[0]) << 4 | p[1] >> 4)
                              : (unsigned(p[0] & 15) << 8 | p[1]);
    }
    default: {
        const auto bits = static_cast<unsigned>(layout_.bits);
        const size_t bit = index * bits;
        // For samples of less than a byte, which must not cross a byte boundary. At 2 bits, sample
        // 5 starts at bit 10: byte 1, shifted right by 4.
        return (row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
    }
    }
}

void SampleUnpacker::Unpack(std::span<const uint8_t* const> planes, uint8_t* out) const {
    const size_t w = layout_.width;
    const int n = layout_.components;
    // Component c of pixel x: in its own plane, or interleaved in the one row.
    auto sample = [&](size_t x, int c) {
        return layout_.planar ? SampleAt(planes[size_t(c)], x)
                              : SampleAt(planes[0], x * size_t(n) + size_t(c));
    };
    switch (layout_.output) {
    case OutputKind::Gray1:
        std::memcpy(out, planes[0], layout_.outRowBytes);
        if (layout_.invertBits) {
            // Whole bytes are flipped, so any padding bits at the end of the row change too.
            for (size_t i = 0; i < layout_.outRowBytes; ++i) {
                out[i] = static_cast<uint8_t>(~out[i]);
            }
        }
        return;
    case OutputKind::Gray8:
    case OutputKind::Rgb24:
        if (identity_) {
            std::memcpy(out, planes[0], layout_.outRowBytes);
            return;
        }
        // The planes already hold final values here, so they are only woven together.
        if (interleave_ && n == 3) {
            const uint8_t* r = planes[0];
            const uint8_t* g = planes[1];
            const uint8_t* b = planes[2];
            for (size_t x = 0; x < w; ++x, out += 3) {
                out[0] = r[x];
                out[1] = g[x];
                out[2] = b[x];
            }
            return;
        }
        if (bytes_) {
            // Whole bytes (the usual case, planar as pnmtops writes colour): without the
            // bit-field reader per sample.
            for (int c = 0; c < n; ++c) {
                const uint8_t* table = tables_[size_t(c)].data();
                const uint8_t* from = layout_.planar ? planes[size_t(c)] : planes[0] + c;
                // Interleaved RGB starts at byte c and moves 3 at a time; a plane moves by 1. The
                // output moves by n either way.
                const size_t step = layout_.planar ? 1 : size_t(n);
                uint8_t* to = out + c;
                for (size_t x = 0; x < w; ++x, from += step, to += n) {
                    *to = table[*from];
                }
            }
            return;
        }
        for (size_t x = 0; x < w; ++x) {
            for (int c = 0; c < n; ++c) {
                out[x * size_t(n) + size_t(c)] = tables_[size_t(c)][sample(x, c)];
            }
        }
        return;
    case OutputKind::Index8:
        for (size_t x = 0; x < w; ++x) {
            out[x] = tables_[0][sample(x, 0)];
        }
        return;
    case OutputKind::Cmyk24: {
        // The scratch row belongs to the object although this method is const, so two threads must
        // not unpack CMYK through the same unpacker at once.
        uint8_t* cmyk = cmykRow_.data();
        for (size_t x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                // The tables come first because the conversion expects 8-bit C, M, Y, K with
                // Decode applied.
                cmyk[x * 4 + size_t(c)] = tables_[size_t(c)][sample(x, c)];
            }
        }
        toRgb_->Convert(cmyk, out, w);
        return;
    }
    case OutputKind::MaskBits: {
        // Paint is black (0) or white (1); elsewhere white.
        const uint8_t paintBit = maskColor_[0] == 0 ? 0 : 1;
        // Starting from zero, only white pixels need a bit set. With black paint and maskPaints_
        // true, samples 1, 0 become bits 0, 1. With white paint every pixel is set. Padding bits
        // stay 0.
        std::memset(out, 0, layout_.outRowBytes);
        for (size_t x = 0; x < w; ++x) {
            const bool paints = (SampleAt(planes[0], x) != 0) == maskPaints_;
            if (!paints || paintBit != 0) {
                out[x >> 3] = static_cast<uint8_t>(out[x >> 3] | 0x80 >> (x & 7));
            }
        }
        return;
    }
    case OutputKind::MaskGray8:
        for (size_t x = 0; x < w; ++x) {
            // maskPaints_ says which sample value paints: 1 when true, 0 when false.
            const bool paints = (SampleAt(planes[0], x) != 0) == maskPaints_;
            out[x] = paints ? maskColor_[0] : 255;
        }
        return;
    case OutputKind::MaskRgb24:
        for (size_t x = 0; x < w; ++x) {
            const bool paints = (SampleAt(planes[0], x) != 0) == maskPaints_;
            for (size_t c = 0; c < 3; ++c) {
                // Unpainted pixels get 255 in all three components, which is white.
                out[x * 3 + c] = paints ? maskColor_[c] : 255;
            }
        }
        return;
    }
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
