#include "siblings/pdf/page/PageGeometry.h"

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
    return std::isfinite(dpi) && dpi > 0 && dpi <= kMostDpi ? dpi : 72.0;
}

double MostPictureDpi() {
    const double most = CodecSettings::PictureMaxDpi();
    return std::isfinite(most) && most >= 72 ? std::min(most, kMostDpi) : 72.0;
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

PostScriptFacts WithChosenBox(const PostScriptFacts& facts) {
    PostScriptFacts box = facts;
    if (CodecSettings::RenderIntegerBox() && facts.hasIntegerBox) {
        box.hasBox = true;
        box.llx = facts.integerBox[0];
        box.lly = facts.integerBox[1];
        box.urx = facts.integerBox[2];
        box.ury = facts.integerBox[3];
    }
    return box;
}

int32_t PageForSettings(const PostScriptFacts& facts, PageGeometry& page) {
    const PostScriptFacts box = WithChosenBox(facts);
    double dpi = RenderingDpi();
    const double scale = CodecSettings::RenderScale();
    // A scale of no use counts as 1; the product stays under the same bound as the resolution.
    if (std::isfinite(scale) && scale > 0) {
        dpi = std::min(dpi * scale, kMostDpi);
    }
    const uint32_t fitWidth = CodecSettings::RenderFitWidth();
    const uint32_t fitHeight = CodecSettings::RenderFitHeight();
    if (fitWidth > 0 && fitHeight > 0) {
        // The tighter side decides.
        const double width = box.hasBox ? box.urx - box.llx : 612;
        const double height = box.hasBox ? box.ury - box.lly : 792;
        dpi = std::min(72.0 * fitWidth / width, 72.0 * fitHeight / height);
        if (!(width > 0) || !(height > 0) || !std::isfinite(dpi) || dpi <= 0) {
            return RESULT_FORMAT;
        }
        const int32_t fitted = PageFor(box, dpi, page);
        // Rounding cannot pass the box; clamped all the same, so that the promise holds.
        page.width = std::min(page.width, fitWidth);
        page.height = std::min(page.height, fitHeight);
        return fitted;
    }
    return PageFor(box, dpi, page);
}

} // namespace Pixmora::Kernel::Codecs::Siblings
