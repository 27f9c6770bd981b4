#include "siblings/wmf/WmfCodec.h"

#include "host/CodecSettings.h"
#include "host/Results.h"
#include "siblings/common/RowDelivery.h"
#include "siblings/common/SiblingFormats.h"
#include "siblings/wmf/WmfRender.h"

#include <cmath>

namespace Pixmora::Kernel::Codecs {

using namespace Siblings;

namespace {

// The resolution metafiles are drawn at: the kernel's, as for PostScript, so that a metafile
// preview and the PostScript it stands for come out the same size.
double DrawingDpi() {
    const double dpi = CodecSettings::RenderDpi();
    return std::isfinite(dpi) && dpi > 0 ? dpi : 72.0;
}

} // namespace

int32_t WmfRoutines::Describe(StreamReader& reader, FILEINFO& info) {
    WmfDocument document(reader);
    const int32_t r = document.Open(DrawingDpi());
    if (r != RESULT_SUCCESS) {
        return r;
    }
    DescribePicture(info, SIBLING_FORMAT_WMF, document.Width(), document.Height(), 24, 1, "None");
    return RESULT_SUCCESS;
}

int32_t WmfRoutines::Load(StreamReader& reader, LOADDISPATCH& dispatch) {
    WmfDocument document(reader);
    const int32_t r = document.Open(DrawingDpi());
    if (r != RESULT_SUCCESS) {
        return r == RESULT_NOT_RECOGNISED ? RESULT_FORMAT : r;
    }
    RowDelivery rows(dispatch);
    return document.Render(rows);
}

} // namespace Pixmora::Kernel::Codecs
