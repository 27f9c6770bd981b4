#pragma once

#include "siblings/pdf/raster/ByteSource.h"

#include <memory>
#include <vector>

struct PixmoraJpeg;

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

struct JpegSourceManager;

// The DCTDecode filter: a JPEG stream decoded by libjpeg, read from the source beneath through a
// source manager of its own. Its output is the samples, interleaved, a scanline after the other:
// grey, R G B (YCbCr converted), or C M Y K (YCCK converted) as stored. A stream that ends early
// gives every scanline of libjpeg's picture of what arrived (the blocks it did not get come out
// flat), as libjpeg's own tools show it: JPEG data does not end on a scanline.
class DctSource final : public PieceSource {
public:
    // `maxPixels` bounds the JPEG's own size, checked before libjpeg allocates for it.
    DctSource(ByteSource& below, uint64_t maxPixels);
    ~DctSource() override;
    size_t Read(std::span<uint8_t> out) override;

    // The source manager's side.
    bool FillInput();
    void SkipInput(long count);

private:
    bool NextPiece() override; // a scanline
    bool Begin();

    SourceInput input_;
    uint64_t maxPixels_;
    std::unique_ptr<PixmoraJpeg> jpeg_;
    std::unique_ptr<JpegSourceManager> manager_;
    bool lent_ = false; // libjpeg is reading input_'s block
    bool begun_ = false;
    bool truncated_ = false; // the data ended before libjpeg was done with it
    std::vector<uint8_t> row_;
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
