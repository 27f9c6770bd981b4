#include "siblings/pdf/PageGeometry.h"

#include "host/CodecSettings.h"
#include "host/Results.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

// Pixels for `points` at `dpi`, rounded to the nearest whole pixel as Ghostscript sizes an EPS
// page (-dEPSCrop), and at least one.
bool Pixels(double points, double dpi, uint32_t& pixels) {
    const double exact = points * dpi / 72.0;
    const double rounded = std::max(1.0, std::floor(exact + 0.5));
    if (!std::isfinite(rounded) || rounded < 1 ||
        rounded > static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return false;
    }
    pixels = static_cast<uint32_t>(rounded);
    return true;
}

} // namespace

double RenderingDpi() {
    const double dpi = CodecSettings::RenderDpi();
    // Far past any real use; a bound keeps every later product finite.
    return std::isfinite(dpi) && dpi > 0 && dpi <= 100000 ? dpi : 72.0;
}

int32_t PageFor(const PostScriptFacts& facts, double dpi, PageGeometry& page) {
    page = PageGeometry{};
    page.dpi = dpi;
    double width = 612;
    double height = 792;
    if (facts.hasBox) {
        page.llx = facts.llx;
        page.lly = facts.lly;
        width = facts.urx - facts.llx;
        height = facts.ury - facts.lly;
    }
    if (!(width > 0) || !(height > 0) || !Pixels(width, dpi, page.width) ||
        !Pixels(height, dpi, page.height)) {
        return RESULT_FORMAT;
    }
    return RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
