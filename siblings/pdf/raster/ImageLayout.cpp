#include "siblings/pdf/raster/ImageLayout.h"

#include "host/Results.h"
#include "siblings/pdf/raster/PredictorSource.h"
#include "support/ColourTransform.h"

#include <algorithm>
#include <cmath>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

namespace {

// PostScript strings hold at most 65535 bytes; so does each string a procedure fills.
constexpr uint32_t kMaxChunk = 65535;
// Enough for any chain a writer makes; a bound on the buffers a chain holds.
constexpr size_t kMaxFilters = 8;

bool ValidBits(int bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 12 || bits == 16;
}

bool ValidFilters(const ImageSource& source) {
    if (source.filters.size() > kMaxFilters) {
        return false;
    }
    for (const FilterStep& step : source.filters) {
        if (step.kind != FilterKind::Flate && step.kind != FilterKind::Lzw) {
            continue;
        }
        if (step.kind == FilterKind::Lzw && step.earlyChange != 0 && step.earlyChange != 1) {
            return false;
        }
        if (step.predictor == 1) {
            continue;
        }
        if (step.predictor != 2 && (step.predictor < 10 || step.predictor > 15)) {
            return false;
        }
        if (PredictorSource::RowBytesOf(step) == 0) {
            return false;
        }
    }
    return true;
}

bool SameFilters(const ImageSource& a, const ImageSource& b) {
    if (a.filters.size() != b.filters.size()) {
        return false;
    }
    for (size_t i = 0; i < a.filters.size(); ++i) {
        const FilterStep& x = a.filters[i];
        const FilterStep& y = b.filters[i];
        if (x.kind != y.kind || x.predictor != y.predictor || x.colors != y.colors ||
            x.bitsPerComponent != y.bitsPerComponent || x.columns != y.columns ||
            x.earlyChange != y.earlyChange) {
            return false;
        }
    }
    return true;
}

// One source, or one per component all reading the same file the same way: a procedure each,
// filling strings of the same length (the interpreter calls them in turn, so the file is one
// stream dealt out a string at a time).
bool ValidSources(const ImagePlan& plan, int components) {
    const auto& sources = plan.sources;
    if (sources.empty() || (sources.size() != 1 && sources.size() != size_t(components))) {
        return false;
    }
    for (const ImageSource& s : sources) {
        if (!ValidFilters(s)) {
            return false;
        }
        if (s.kind != SourceKind::File && (s.chunkBytes == 0 || s.chunkBytes > kMaxChunk)) {
            return false;
        }
        if (s.kind == SourceKind::Memory &&
            (sources.size() != 1 || !s.filters.empty() || s.memory == nullptr)) {
            return false;
        }
        // Packets answer whole 8-bit RGB pixels from the file's own text, in one source.
        if (s.kind == SourceKind::Packets &&
            (sources.size() != 1 || !s.filters.empty() || plan.bitsPerComponent != 8 ||
             plan.space != ColorSpace::Rgb || plan.mask ||
             (s.packets.indexed &&
              (s.packets.colormap.empty() || s.packets.colormap.size() % 3 != 0)))) {
            return false;
        }
    }
    if (sources.size() > 1) {
        for (const ImageSource& s : sources) {
            if (s.kind == SourceKind::File || s.kind != sources[0].kind ||
                s.chunkBytes != sources[0].chunkBytes || !SameFilters(s, sources[0])) {
                return false;
            }
        }
    }
    return true;
}

bool ValidDecode(const ImagePlan& plan, int components) {
    if (!plan.hasDecode) {
        return true;
    }
    for (int i = 0; i < 2 * components; ++i) {
        if (!std::isfinite(plan.decode[size_t(i)])) {
            return false;
        }
    }
    return true;
}

} // namespace

int ComponentsOf(ColorSpace space) {
    switch (space) {
    case ColorSpace::Rgb:
        return 3;
    case ColorSpace::Cmyk:
        return 4;
    default:
        return 1;
    }
}

int32_t LayoutOf(const ImagePlan& plan, uint64_t maxPixels, ImageLayout& layout,
                 DecodedShape& shape) {
    ImageLayout l;
    DecodedShape s;
    l.width = plan.width;
    l.height = plan.height;
    l.bits = plan.bitsPerComponent;
    l.components = plan.mask ? 1 : ComponentsOf(plan.space);
    const int rotation = plan.placement.rotation;
    if (l.width == 0 || l.height == 0 || !ValidBits(l.bits) ||
        (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) ||
        !ValidSources(plan, l.components) || !ValidDecode(plan, l.components)) {
        return RESULT_FORMAT;
    }
    l.planar = plan.sources.size() > 1;

    if (plan.mask) {
        if (l.bits != 1) {
            return RESULT_FORMAT;
        }
        const auto& c = plan.maskColor;
        const bool grey = c[0] == c[1] && c[1] == c[2];
        l.output = grey && (c[0] == 0 || c[0] == 255) ? OutputKind::MaskBits
                   : grey                             ? OutputKind::MaskGray8
                                                      : OutputKind::MaskRgb24;
    } else {
        switch (plan.space) {
        case ColorSpace::Gray: {
            const bool plain = !plan.hasDecode || (plan.decode[0] == 0 && plan.decode[1] == 1);
            const bool inverted = plan.hasDecode && plan.decode[0] == 1 && plan.decode[1] == 0;
            l.output = l.bits == 1 && (plain || inverted) ? OutputKind::Gray1 : OutputKind::Gray8;
            l.invertBits = inverted;
            break;
        }
        case ColorSpace::Rgb:
            l.output = OutputKind::Rgb24;
            break;
        case ColorSpace::Cmyk:
            l.output = OutputKind::Cmyk24;
            break;
        case ColorSpace::Indexed: {
            // A lookup table shorter than hival + 1 entries is an error to the interpreter, so
            // such a plan is refused rather than guessed at.
            const int baseComponents = ComponentsOf(plan.base);
            if (plan.base == ColorSpace::Indexed || plan.hival < 0 || plan.hival > 255 ||
                l.bits > 8 ||
                plan.lookup.size() < size_t(plan.hival + 1) * size_t(baseComponents)) {
                return RESULT_FORMAT;
            }
            l.output = OutputKind::Index8;
            s.palette.resize(size_t(plan.hival + 1) * 3);
            for (size_t i = 0; i <= size_t(plan.hival); ++i) {
                const uint8_t* e = plan.lookup.data() + i * size_t(baseComponents);
                uint8_t* p = s.palette.data() + i * 3;
                if (baseComponents == 1) {
                    p[0] = p[1] = p[2] = e[0];
                } else if (baseComponents == 3) {
                    p[0] = e[0];
                    p[1] = e[1];
                    p[2] = e[2];
                }
            }
            if (baseComponents == 4) {
                // The palette's CMYK entries as the renderer shows them.
                ColourTransform::CmykToRgb(SettingsProfiles())
                    ->Convert(plan.lookup.data(), s.palette.data(), size_t(plan.hival + 1));
            }
            // What the image leaves unpainted is the page's white: its entry, or the one after
            // the table's last (which the delivery adds as white).
            size_t white = 0;
            while (white < s.palette.size() &&
                   !(s.palette[white] == 255 && s.palette[white + 1] == 255 &&
                     s.palette[white + 2] == 255)) {
                white += 3;
            }
            s.unpainted = static_cast<uint8_t>(std::min<size_t>(white / 3, 255));
            break;
        }
        }
    }
    l.outBits = l.output == OutputKind::Gray1 || l.output == OutputKind::MaskBits ? 1
                : l.output == OutputKind::Rgb24 || l.output == OutputKind::Cmyk24 ||
                        l.output == OutputKind::MaskRgb24
                    ? 24
                    : 8;

    // The pixel limit, then sizes that cannot overflow: width and height are below 2^32 and a
    // row's bits below 2^38.
    // A hard bound beside the kernel's: the held picture of 3 bytes a pixel stays addressable
    // whatever the limit is set to.
    constexpr uint64_t kMaxPixelsEver = uint64_t{1} << 40;
    const uint64_t pixels = uint64_t{l.width} * l.height;
    if (pixels > maxPixels || pixels > kMaxPixelsEver) {
        return RESULT_NO_MEMORY;
    }
    const uint64_t perRow = l.planar ? 1 : uint64_t(l.components);
    l.dataRowBytes = static_cast<size_t>((uint64_t{l.width} * perRow * uint64_t(l.bits) + 7) / 8);
    l.outRowBytes = static_cast<size_t>((uint64_t{l.width} * uint64_t(l.outBits) + 7) / 8);

    const bool turned = rotation == 90 || rotation == 270;
    s.width = turned ? l.height : l.width;
    s.height = turned ? l.width : l.height;
    s.bits = l.outBits;
    layout = l;
    shape = std::move(s);
    return RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
