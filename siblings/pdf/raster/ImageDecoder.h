#pragma once

#include "siblings/pdf/raster/ImagePlan.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace Pixmora::Kernel::Codecs {
class StreamReader;
}

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// The picture that DecodeImage delivers: the page's view of the image (after its placement).
struct DecodedShape {
    uint32_t width = 0;  // pixels of a delivered row
    uint32_t height = 0; // rows
    int bits = 8;        // 1 (grey, palette 0 = black, 1 = white), 8 (grey, or Indexed with
                         // `palette`), 24 (R, G, B)
    std::vector<uint8_t> palette; // Indexed: R, G, B per entry
    // The byte that fills what the image leaves unpainted (the page's white): 0xFF, or for a
    // palette the index of its white entry; one past the table's last entry when it has none
    // (that index is white where the table has room for it).
    uint8_t unpainted = 0xFF;
};

// The shape DecodeImage will deliver for `plan`, or a result code (RESULT_FORMAT for a plan
// that makes no sense, RESULT_NO_MEMORY past `maxPixels`) without reading any data.
int32_t ShapeOf(const ImagePlan& plan, uint64_t maxPixels, DecodedShape& shape);

// Receives the delivered rows, top row first: row index and its packed bytes
// ((width * bits + 7) / 8). A result other than RESULT_SUCCESS stops the decoding and is
// DecodeImage's answer.
using RowSink = std::function<int32_t(uint32_t row, std::span<const uint8_t> bytes)>;

// Decodes the image's samples from `reader` (positions as the reader counts them) and hands
// every row to `sink`. Truncated data: the rows that arrived whole, and the page's white
// (`unpainted`) from the row where the data ends, as the interpreter leaves the rest of the image
// unpainted; result RESULT_SUCCESS, or RESULT_FORMAT when a full palette has no white. Data that
// cannot be decoded: RESULT_FORMAT. Memory: the picture (when the placement turns it) plus
// bounded buffers.
// `place`, when given, is memory for the delivered picture (rows packed, top row first) that
// nothing else writes during the call: where the data is its picture unchanged, it may be decoded
// straight there, and its rows are then handed to the sink from there.
int32_t DecodeImage(const ImagePlan& plan, StreamReader& reader, uint64_t maxPixels,
                    const RowSink& sink, std::span<uint8_t> place = {});

// Whether the delivered picture can show the page's white: no palette, a palette with a white
// entry, or one with room for the white entry the delivery adds.
bool ShowsWhite(const DecodedShape& shape);

// Whether the data holds the image's first `rows` rows whole (read through the same sources,
// nothing more than those rows decoded): a picture whose data ends before its first row is left
// unpainted.
bool RowsArrive(const ImagePlan& plan, StreamReader& reader, uint64_t maxPixels, uint32_t rows = 1);

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
