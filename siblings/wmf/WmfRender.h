#pragma once

#include "siblings/common/RowDelivery.h"
#include "siblings/wmf/WmfHeader.h"
#include "siblings/wmf/WmfInput.h"
#include "support/StreamReader.h"

#include <cstdint>
#include <memory>

struct _wmfAPI;

namespace Pixmora::Kernel::Codecs::Siblings {

// A metafile opened with libwmf and scanned: its size in pixels at a resolution, and a render of
// it with libwmf's gd device into an image in memory, delivered as 24-bit RGB rows.
//
// Size: a placeable metafile gives its units per inch. One without the placeable header has no
// physical size; it is measured as libwmf measures it (wmf_display_size): 72 units per inch when
// its extent covers less than 1024 x 1024 units, 1440 (twips) when it is larger.
class WmfDocument {
public:
    WmfDocument(StreamReader& reader);
    ~WmfDocument();
    WmfDocument(const WmfDocument&) = delete;
    WmfDocument& operator=(const WmfDocument&) = delete;

    // Checks the headers, scans the records and measures the picture at `dpi`.
    // RESULT_NOT_RECOGNISED for a stream that is no metafile, RESULT_FORMAT for a damaged one,
    // RESULT_NO_MEMORY when libwmf runs out of memory.
    int32_t Open(double dpi);

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }

    // Plays the metafile into an image of Width() x Height() and hands its rows to `rows`, which
    // this begins. RESULT_NO_MEMORY when the image passes CodecSettings::MaxPixels.
    int32_t Render(RowDelivery& rows);

private:
    struct ApiDeleter {
        void operator()(_wmfAPI* api) const;
    };

    StreamReader& reader_;
    WmfHeader header_;
    std::unique_ptr<WmfInput> input_;
    std::unique_ptr<_wmfAPI, ApiDeleter> api_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    float bbox_[4] = {}; // the scanned bounding box: TL.x, TL.y, BR.x, BR.y
};

} // namespace Pixmora::Kernel::Codecs::Siblings
