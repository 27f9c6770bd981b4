/*
 * Turns an image plan and the file's bytes into delivered rows. LayoutOf checks the plan and fixes
 * the sizes first; a chain of sources then yields raw samples, which are unpacked row by row and
 * passed through the orienter to the sink. Data that already is the picture can skip both steps
 * and land in the caller's memory. The entry points that allocate turn std::bad_alloc into a
 * failure result.
 */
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
#include <optional>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

namespace {

int32_t Decode(const ImagePlan& plan, const ImageLayout& layout, const DecodedShape& shape,
               StreamReader& reader, uint64_t maxPixels, const RowSink& sink,
               std::span<uint8_t> place) {
    // When planar, dataRowBytes covers one component: 10 RGB pixels of 8 bits are three planes of
    // 10 bytes, otherwise one plane of 30.
    const size_t planes = layout.planar ? size_t(layout.components) : 1;
    const uint64_t wholeBytes = uint64_t{layout.dataRowBytes} * planes * layout.height;
    const SampleUnpacker unpacker(plan, layout);
    // Rows decoded in place bypass the unpacker and the orienter, so neither may have anything to
    // change, and the place must match the data's size exactly.
    const bool inPlace = !place.empty() && planes == 1 && unpacker.Identity() &&
                         plan.placement.rotation == 0 && !plan.placement.mirrored &&
                         layout.outRowBytes == layout.dataRowBytes && place.size() == wholeBytes;
    // Every row is read: the data may be inflated whole.
    SourceChain chain(reader, plan, maxPixels, wholeBytes, inPlace ? place : std::span<uint8_t>{});
    ByteSource& data = chain.Top();
    ComponentStreams components(data, planes, plan.sources[0].chunkBytes);

    std::vector<uint8_t> samples(layout.dataRowBytes * planes);
    // Four is the most components a colour space has here. The pointers lead into samples, which
    // must not be resized after this.
    std::array<const uint8_t*, 4> planeRows{};
    for (size_t p = 0; p < planes; ++p) {
        planeRows[p] = samples.data() + p * layout.dataRowBytes;
    }
    PictureOrienter orienter(layout.width, layout.height, layout.outBits, plan.placement);
    std::vector<uint8_t> row(layout.outRowBytes);

    // Rows inflated in place go out from there; the data ends where its last whole row does.
    const std::optional<size_t> landed = inPlace ? chain.PlacedInto() : std::nullopt;
    // Rounds down to whole rows: 100 bytes landed at 30 a row give 3 rows, and row 3 is already
    // unpainted.
    const uint32_t placed =
        landed ? static_cast<uint32_t>(*landed / layout.dataRowBytes) : uint32_t{0};
    for (uint32_t y = 0; y < placed; ++y) {
        if (const int32_t rc =
                sink(y, place.subspan(size_t{y} * layout.dataRowBytes, layout.dataRowBytes));
            rc != RESULT_SUCCESS) {
            return rc;
        }
    }
    // Once data has landed in place nothing more is read, so the rows after it go straight to the
    // fill. Otherwise placed is 0 and reading starts at the top.
    bool arrived = !landed;
    for (uint32_t y = placed; y < layout.height; ++y) {
        if (arrived) {
            for (size_t p = 0; p < planes && arrived; ++p) {
                const std::span<uint8_t> target(samples.data() + p * layout.dataRowBytes,
                                                layout.dataRowBytes);
                const size_t got = layout.planar ? components.Read(p, target) : data.Read(target);
                // The data ends in this row: the interpreter paints no part of a row it did not
                // get whole, nor the rows after it.
                arrived = got == target.size();
            }
            // Damage stops the interpreter only when the image still wants data: bytes decoded
            // before it are used as they came.
            if (!arrived && data.Status() == SourceStatus::Damaged) {
                return RESULT_FORMAT;
            }
        }
        if (arrived) {
            unpacker.Unpack(std::span<const uint8_t* const>(planeRows.data(), planes), row.data());
        } else {
            // Asked only when a row is missing, so a full palette without white still decodes if
            // its data is complete.
            if (!ShowsWhite(shape)) {
                return RESULT_FORMAT; // a full palette without white cannot show the page's white
            }
            // One byte value suits every depth: 0xFF is eight white pixels at 1 bit and a full
            // channel at 24.
            std::fill(row.begin(), row.end(), shape.unpainted);
        }
        if (const int32_t rc = orienter.Put(y, row, sink); rc != RESULT_SUCCESS) {
            return rc;
        }
    }
    // A quarter turn needs every source row before its first delivered row is complete.
    return orienter.Finish(sink);
}

} // namespace

// On failure shape keeps its old value, because LayoutOf assigns it last.
int32_t ShapeOf(const ImagePlan& plan, uint64_t maxPixels, DecodedShape& shape) {
    ImageLayout layout;
    try {
        return LayoutOf(plan, maxPixels, layout, shape);
    } catch (const std::bad_alloc&) {
        return RESULT_NO_MEMORY;
    }
}

// The sink runs inside the try, so a std::bad_alloc it throws also becomes RESULT_NO_MEMORY.
int32_t DecodeImage(const ImagePlan& plan, StreamReader& reader, uint64_t maxPixels,
                    const RowSink& sink, std::span<uint8_t> place) {
    try {
        ImageLayout layout;
        DecodedShape shape;
        if (const int32_t rc = LayoutOf(plan, maxPixels, layout, shape); rc != RESULT_SUCCESS) {
            return rc;
        }
        return Decode(plan, layout, shape, reader, maxPixels, sink, place);
    } catch (const std::bad_alloc&) {
        return RESULT_NO_MEMORY;
    }
}

bool ShowsWhite(const DecodedShape& shape) {
    const auto& table = shape.palette;
    const size_t entries = table.size() / 3;
    const size_t at = size_t{shape.unpainted} * 3;
    if (table.empty()) {
        return true;
    }
    if (shape.unpainted < entries) {
        return table[at] == 255 && table[at + 1] == 255 && table[at + 2] == 255;
    }
    // With 200 entries and no white, unpainted is 200 and can be added. With 256 it is capped at
    // 255, so the test above looks at the last entry and answers false.
    return shape.unpainted == entries && entries < 256; // the entry the delivery adds
}

// A refused plan, damage, short data and lack of memory all give the same false.
bool RowsArrive(const ImagePlan& plan, StreamReader& reader, uint64_t maxPixels, uint32_t rows) {
    try {
        ImageLayout layout;
        DecodedShape shape;
        if (LayoutOf(plan, maxPixels, layout, shape) != RESULT_SUCCESS) {
            return false;
        }
        SourceChain chain(reader, plan, maxPixels);
        ByteSource& data = chain.Top();
        const size_t planes = layout.planar ? size_t(layout.components) : 1;
        ComponentStreams components(data, planes, plan.sources[0].chunkBytes);
        // One buffer serves all planes, since only the byte counts matter.
        std::vector<uint8_t> row(layout.dataRowBytes);
        for (uint32_t y = 0; y < rows; ++y) {
            for (size_t p = 0; p < planes; ++p) {
                const size_t got = layout.planar ? components.Read(p, row) : data.Read(row);
                if (got < row.size()) {
                    return false;
                }
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
