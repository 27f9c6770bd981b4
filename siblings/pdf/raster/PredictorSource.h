#pragma once

#include "siblings/pdf/raster/ByteSource.h"
#include "siblings/pdf/raster/ImagePlan.h"

#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// The predictor that follows a Flate or LZW filter: TIFF's horizontal differencing (2) or PNG's
// per-row filters (10 to 15, each row led by its filter type), on rows of Columns samples of
// Colors components at BitsPerComponent.
class PredictorSource final : public PieceSource {
public:
    // The row size in bytes for a step's parameters; 0 when they make no sense (the plan is then
    // refused before any source is made).
    static size_t RowBytesOf(const FilterStep& step);

    PredictorSource(ByteSource& below, const FilterStep& step);

private:
    bool NextPiece() override; // a row
    void UndoTiff();
    bool UndoPng(uint8_t type);

    ByteSource& below_;
    bool png_;
    int colors_;
    int bits_;
    size_t rowBytes_;
    size_t pixelBytes_; // PNG's distance to the byte on the left, at least 1
    std::vector<uint8_t> row_;
    std::vector<uint8_t> previous_;
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
