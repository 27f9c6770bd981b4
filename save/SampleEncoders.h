#pragma once

#include "host/SaveOptions.h"
#include "save/OutputBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Pixmora::Kernel::Codecs {

// Turns rows of samples into the text that follows the image call: hexadecimal lines, or
// RunLength, Flate or DCT data under ASCII85 (DCT takes 8-bit samples; 1-bit rows are widened).
// Each writes into an OutputBuffer; its Ok() tells whether the writes went through.
class SampleEncoder {
public:
    virtual ~SampleEncoder() = default;
    // One row of `bytes` bytes. RESULT_SUCCESS, or RESULT_NO_MEMORY when the compressor fails.
    virtual int32_t Row(const uint8_t* row, size_t bytes) = 0;
    // Ends the data (the end marker of the filters, when there are any).
    virtual int32_t Finish() = 0;
};

// The shape of the rows, for the Flate predictor and buffer sizes.
struct SampleRows {
    size_t rowBytes = 0; // bytes of one row
    uint32_t colors = 1; // samples per pixel: 1, 3 or 4
    uint32_t bitsPerSample = 8;
    uint32_t columns = 0; // pixels per row
    int flateLevel = EPS_FLATE_LEVEL;
    uint32_t rows = 0; // of the picture, for DCT's header
    int quality = EPS_DCT_QUALITY;
    bool binary = false; // DCT: the stream's bytes as they are, not ASCII85
};

// The PNG filter every Flate row gets (0 none, 1 sub, 2 up), chosen by measuring
// (docs/PERFORMANCE.md); the level is SaveOptions::FlateLevel.
inline constexpr uint8_t EPS_FLATE_ROW_FILTER = 2;

// The encoder for `compression`, or null when its memory cannot be had.
std::unique_ptr<SampleEncoder> MakeSampleEncoder(EpsCompression compression, const SampleRows& rows,
                                                 OutputBuffer& out);

// The decoding filter that `compression` puts after ASCII85Decode, as PostScript text from its
// parameters to "filter" ("/RunLengthDecode filter", or the predictor's dictionary and
// "/FlateDecode filter"); empty for hexadecimal rows.
std::string DecodeFilterText(EpsCompression compression, const SampleRows& rows);

} // namespace Pixmora::Kernel::Codecs
