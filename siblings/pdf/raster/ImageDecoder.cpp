#include "siblings/pdf/raster/ImageDecoder.h"

#include "host/Results.h"
#include "siblings/pdf/raster/ComponentStreams.h"
#include "siblings/pdf/raster/ImageLayout.h"
#include "siblings/pdf/raster/PictureOrienter.h"
#include "siblings/pdf/raster/SampleUnpacker.h"
#include "siblings/pdf/raster/SourceChain.h"

#include <algorithm>
#include <array>
#include <new>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

namespace {

// The byte of a delivered row that shows the page's white (every output but a palette's is
// white at all bits set); -1 for a palette without white.
int WhiteByte(const ImageLayout& layout, const DecodedShape& shape) {
    if (layout.output != OutputKind::Index8) {
        return 0xFF;
    }
    for (size_t i = 0; i + 2 < shape.palette.size(); i += 3) {
        if (shape.palette[i] == 255 && shape.palette[i + 1] == 255 && shape.palette[i + 2] == 255) {
            return static_cast<int>(i / 3);
        }
    }
    return -1;
}

int32_t Decode(const ImagePlan& plan, const ImageLayout& layout, const DecodedShape& shape,
               StreamReader& reader, uint64_t maxPixels, const RowSink& sink) {
    SourceChain chain(reader, plan, maxPixels);
    ByteSource& data = chain.Top();
    const size_t planes = layout.planar ? size_t(layout.components) : 1;
    ComponentStreams components(data, planes, plan.sources[0].chunkBytes);

    std::vector<uint8_t> samples(layout.dataRowBytes * planes);
    std::array<const uint8_t*, 4> planeRows{};
    for (size_t p = 0; p < planes; ++p) {
        planeRows[p] = samples.data() + p * layout.dataRowBytes;
    }
    const SampleUnpacker unpacker(plan, layout);
    PictureOrienter orienter(layout.width, layout.height, layout.outBits, plan.placement);
    std::vector<uint8_t> row(layout.outRowBytes);

    bool arrived = true;
    for (uint32_t y = 0; y < layout.height; ++y) {
        for (size_t p = 0; arrived && p < planes; ++p) {
            const std::span<uint8_t> target(samples.data() + p * layout.dataRowBytes,
                                            layout.dataRowBytes);
            const size_t got = layout.planar ? components.Read(p, target) : data.Read(target);
            // The data ends in this row: the interpreter paints the rows it has whole, and the
            // page stays white from this row on.
            arrived = got == target.size();
        }
        if (data.Status() == SourceStatus::Damaged) {
            return RESULT_FORMAT;
        }
        if (arrived) {
            unpacker.Unpack(std::span<const uint8_t* const>(planeRows.data(), planes), row.data());
        } else {
            const int white = WhiteByte(layout, shape);
            if (white < 0) {
                return RESULT_FORMAT; // the palette cannot show the page's white
            }
            std::fill(row.begin(), row.end(), static_cast<uint8_t>(white));
        }
        if (const int32_t rc = orienter.Put(y, row, sink); rc != RESULT_SUCCESS) {
            return rc;
        }
    }
    return orienter.Finish(sink);
}

} // namespace

int32_t ShapeOf(const ImagePlan& plan, uint64_t maxPixels, DecodedShape& shape) {
    ImageLayout layout;
    try {
        return LayoutOf(plan, maxPixels, layout, shape);
    } catch (const std::bad_alloc&) {
        return RESULT_NO_MEMORY;
    }
}

int32_t DecodeImage(const ImagePlan& plan, StreamReader& reader, uint64_t maxPixels,
                    const RowSink& sink) {
    try {
        ImageLayout layout;
        DecodedShape shape;
        if (const int32_t rc = LayoutOf(plan, maxPixels, layout, shape); rc != RESULT_SUCCESS) {
            return rc;
        }
        return Decode(plan, layout, shape, reader, maxPixels, sink);
    } catch (const std::bad_alloc&) {
        return RESULT_NO_MEMORY;
    }
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
