#include "siblings/pdf/program/ProgramReader.h"

#include "siblings/pdf/program/Decline.h"
#include "siblings/pdf/program/Evaluator.h"
#include "siblings/pdf/program/ImageDataComment.h"
#include "siblings/pdf/program/Operators.h"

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

// How near a page pixel's centre may come to the edge of the sample it shows, in samples: nearer,
// the renderer's own rounding may show the neighbour.
constexpr double kCentreMargin = 0.1;

struct AxisFit {
    uint32_t before = 0, after = 0; // white page pixels before and after the image's samples
};

// One axis of the page: the box [lo, hi] and the image's extent [a, b] along it, in points, with
// the image's n samples across [a, b]. The page is the box at the image's resolution, its pixels
// whole; the renderer shows sample i in page pixel before + i when each page pixel's centre falls
// well inside that sample, and white outside. Declined when the samples and the page's pixels do
// not line up so.
AxisFit FitAxis(double lo, double hi, double a, double b, double n) {
    const double k = n / (b - a); // samples per point
    AxisFit fit;
    const double before = std::max(0.0, std::round((a - lo) * k));
    const double after = std::max(0.0, std::round((hi - b) * k));
    const double pixels = n + before + after;
    const double kb = pixels / (hi - lo); // page pixels per point
    // Where page pixel j's centre falls, counted in samples from the image's start.
    const auto at = [&](double j) { return (lo + (j + 0.5) / kb - a) * k; };
    const double first = at(before);
    const double last = at(before + n - 1) - (n - 1);
    const bool whiteBefore = before == 0 || at(before - 1) < -kCentreMargin;
    const bool whiteAfter = after == 0 || at(before + n) > n + kCentreMargin;
    if (!(first >= kCentreMargin && first <= 1 - kCentreMargin && last >= kCentreMargin &&
          last <= 1 - kCentreMargin && whiteBefore && whiteAfter) ||
        pixels > 1e9) {
        Decline("an image off the box's pixel grid");
    }
    fit.before = static_cast<uint32_t>(before);
    fit.after = static_cast<uint32_t>(after);
    return fit;
}

// The white around the image's extent [x0, x1] x [y0, y1] (points, y up) on the box, in the
// delivered picture's pixels. Within the box's rounding to whole points the image is the
// picture, as the writers mean it (the renderer is asked for the image's extent then); past that
// the renderer's page at the image's resolution shows the image's own samples only where they
// lie on the page's pixel grid.
PageMargins MarginsOf(double x0, double y0, double x1, double y1, const PostScriptFacts& facts,
                      const Raster::Placement& placement, uint32_t width, uint64_t rows) {
    if (x0 - facts.llx < kBoxTolerance && facts.urx - x1 < kBoxTolerance &&
        y0 - facts.lly < kBoxTolerance && facts.ury - y1 < kBoxTolerance) {
        return {};
    }
    const bool turned = placement.rotation == 90 || placement.rotation == 270;
    const double across = static_cast<double>(turned ? rows : width);
    const double down = static_cast<double>(turned ? width : rows);
    // A small image in a large box makes a large white page from a few bytes: that page is the
    // renderer's to draw.
    const double page =
        (facts.urx - facts.llx) * across / (x1 - x0) * (facts.ury - facts.lly) * down / (y1 - y0);
    if (!(page <= std::max(16.0 * across * down, double(1 << 20)))) {
        Decline("an image that leaves most of a large box unpainted");
    }
    const AxisFit x = FitAxis(facts.llx, facts.urx, x0, x1, across);
    // Rows run down the page: the axis from the box's top.
    const AxisFit y = FitAxis(-facts.ury, -facts.lly, -y1, -y0, down);
    return {x.before, y.before, x.after, y.after};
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
                   std::vector<Raster::ImagePlan>& bands, const EvaluatorLimits& limits,
                   std::string* declineReason, PageMargins* margins) {
    try {
        if (facts.boxUnreadable) {
            Decline("a %%BoundingBox comment the renderer cannot read");
        }
        if (!facts.hasBox) {
            Decline("no bounding box"); // the renderer's page is a letter page, not the image
        }
        PaintedImage found = EvaluateProgram(reader, limits);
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
        // (Less than a point: a whole point out is a row or column the page does not show.)
        if (!(x0 > facts.llx - kBoxTolerance && x1 < facts.urx + kBoxTolerance &&
              y0 > facts.lly - kBoxTolerance && y1 < facts.ury + kBoxTolerance)) {
            Decline("an image cropped by the bounding box");
        }
        // The renderer draws the file's own size at no more than the settings' resolution, and
        // the picture's resolution is what its placement gives, whatever box is around it.
        {
            const bool turned = placement.rotation == 90 || placement.rotation == 270;
            const double across = turned ? h : w;
            const double down = turned ? w : h;
            if (limits.mostDpi > 0 && !(across * 72 <= limits.mostDpi * (x1 - x0) &&
                                        down * 72 <= limits.mostDpi * (y1 - y0))) {
                Decline("a resolution past the picture's largest");
            }
            if (x1 > x0 && y1 > y0) {
                placement.xResolution = across * 72.0 / (x1 - x0);
                placement.yResolution = down * 72.0 / (y1 - y0);
            }
        }
        // Nor may the box stand out of the picture unless the white beside it can be composed
        // as the renderer's page shows it.
        const PageMargins around =
            MarginsOf(x0, y0, x1, y1, facts, placement, found.bands.front().width, rows);
        if (around.Any()) {
            if (margins == nullptr) {
                Decline("an image that leaves part of the box unpainted");
            }
            *margins = around;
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

std::string_view UnemulatedStop(std::string_view reason) {
    // As the machine words it: "operator " + Quoted(name) + " " + what.
    constexpr std::string_view kStart = "operator '";
    if (reason.substr(0, kStart.size()) != kStart) {
        return {};
    }
    const std::string_view rest = reason.substr(kStart.size());
    const size_t close = rest.find("' ");
    if (close == std::string_view::npos) {
        return {};
    }
    const std::string_view name = rest.substr(0, close);
    const char* what = UnemulatedOperator(name);
    return what != nullptr && rest.substr(close + 2) == what ? name : std::string_view();
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
