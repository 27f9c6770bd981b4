#include "siblings/pdf/program/ProgramReader.h"

#include "siblings/pdf/program/Decline.h"
#include "siblings/pdf/program/Evaluator.h"
#include "siblings/pdf/program/ImageDataComment.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {

// The image may stand out of an integral %%BoundingBox by the rounding of its corners.
constexpr double kBoxTolerance = 1.0;

int Sign(double v, double scale) {
    if (std::fabs(v) <= scale * 1e-9) {
        return 0;
    }
    return v > 0 ? 1 : -1;
}

} // namespace

bool PlacementOf(const Matrix& m, Raster::Placement& placement) {
    for (const double v : {m.a, m.b, m.c, m.d, m.e, m.f}) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    const double scale = std::max({std::fabs(m.a), std::fabs(m.b), std::fabs(m.c), std::fabs(m.d)});
    if (!(scale > 0) || !std::isfinite(scale)) {
        return false;
    }
    // The directions in which a row and the rows run on the page, y down.
    const int xx = Sign(m.a, scale);
    const int xy = -Sign(m.b, scale);
    const int yx = Sign(m.c, scale);
    const int yy = -Sign(m.d, scale);
    if (std::abs(xx) + std::abs(xy) != 1 || std::abs(yx) + std::abs(yy) != 1 || xx * yx != 0 ||
        xy * yy != 0) {
        return false;
    }
    // The rows' direction gives the turn; the row's direction then says whether it is mirrored.
    struct Turn {
        int rotation, yx, yy, xx, xy;
    };
    static constexpr Turn kTurns[] = {
        {0, 0, 1, 1, 0}, {90, -1, 0, 0, 1}, {180, 0, -1, -1, 0}, {270, 1, 0, 0, -1}};
    for (const Turn& t : kTurns) {
        if (t.yx == yx && t.yy == yy) {
            placement.rotation = t.rotation;
            if (t.xx == xx && t.xy == xy) {
                placement.mirrored = false;
            } else if (t.xx == -xx && t.xy == -xy) {
                placement.mirrored = true;
            } else {
                return false;
            }
            return true;
        }
    }
    return false;
}

bool ReadImagePlan(StreamReader& reader, const PostScriptFacts& facts,
                   std::vector<Raster::ImagePlan>& bands, std::string* declineReason) {
    try {
        if (facts.boxUnreadable) {
            Decline("a %%BoundingBox comment the renderer cannot read");
        }
        if (!facts.hasBox) {
            Decline("no bounding box"); // the renderer's page is a letter page, not the image
        }
        PaintedImage found = EvaluateProgram(reader);
        // The renderer crops its page to the box (and shows a page the program never shows) only
        // for a file that says it is EPS; any other is a full page.
        if (!facts.epsHeader) {
            Decline("a file that does not say it is EPS");
        }
        // A picture that is not the one the file's own %ImageData describes is not followed.
        if (const auto comment = FindImageDataComment(reader);
            comment && !AgreesWith(*comment, found.bands)) {
            Decline("a picture other than its %ImageData comment says");
        }
        Raster::Placement placement;
        if (found.bands.empty() || !PlacementOf(found.imageToPage, placement)) {
            Decline("an image not placed along the page's axes");
        }
        // Bands are stacked as rows of one upright picture.
        if (found.bands.size() > 1 && (placement.rotation != 0 || placement.mirrored)) {
            Decline("bands of a turned picture");
        }
        uint64_t rows = 0;
        for (const auto& band : found.bands) {
            rows += band.height;
        }
        // The picture's corners on the page must lie inside the box: else the page crops it.
        const Matrix& m = found.imageToPage;
        const double w = found.bands.front().width;
        const double h = static_cast<double>(rows);
        const double xs[] = {m.e, m.a * w + m.e, m.c * h + m.e, m.a * w + m.c * h + m.e};
        const double ys[] = {m.f, m.b * w + m.f, m.d * h + m.f, m.b * w + m.d * h + m.f};
        const double x0 = *std::min_element(std::begin(xs), std::end(xs));
        const double x1 = *std::max_element(std::begin(xs), std::end(xs));
        const double y0 = *std::min_element(std::begin(ys), std::end(ys));
        const double y1 = *std::max_element(std::begin(ys), std::end(ys));
        if (!(x0 >= facts.llx - kBoxTolerance && x1 <= facts.urx + kBoxTolerance &&
              y0 >= facts.lly - kBoxTolerance && y1 <= facts.ury + kBoxTolerance)) {
            Decline("an image cropped by the bounding box");
        }
        // Nor may the box stand out of the picture: the renderer's page would show white beside it.
        if (!(x0 <= facts.llx + kBoxTolerance && x1 >= facts.urx - kBoxTolerance &&
              y0 <= facts.lly + kBoxTolerance && y1 >= facts.ury - kBoxTolerance)) {
            Decline("a bounding box larger than the image");
        }
        for (auto& band : found.bands) {
            band.placement = placement;
        }
        bands = std::move(found.bands);
        return true;
    } catch (const Declined& declined) {
        if (declineReason != nullptr) {
            *declineReason = declined.reason.empty() ? "not followed" : declined.reason;
        }
        return false;
    }
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
