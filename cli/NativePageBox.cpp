/*
 * Finds the box of a PostScript page that paints a single image by evaluating the page from memory
 * and mapping the image's corners to points. Evaluation comes first, then the checks on its
 * result, and the geometry last, so a page that fails a check yields nullopt before a box is
 * computed. Without PIXMORA_HAVE_BBOX_PASS the function answers nullopt whatever the page holds.
 */
#include "cli/NativePageBox.h"

#ifdef PIXMORA_HAVE_BBOX_PASS
#include "host/CodecSettings.h"
#include "host/Redirects.h"
#include "host/Results.h"
#include "kernel/Streams.h"
#include "siblings/pdf/program/Decline.h"
#include "siblings/pdf/program/Evaluator.h"
#include "siblings/pdf/raster/ImageDecoder.h"
#include "support/StreamReader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>
#endif

namespace PixmoraCli {

using Pixmora::Kernel::Codecs::Container::PointBox;

#ifdef PIXMORA_HAVE_BBOX_PASS

namespace {

namespace Codecs = Pixmora::Kernel::Codecs;
namespace Program = Pixmora::Kernel::Codecs::Siblings::Program;
namespace Raster = Pixmora::Kernel::Codecs::Siblings::Raster;

// For example 612.0000000001 becomes 612, so rounding up to whole points later does not give 613.
double Snapped(double v) {
    return std::round(v * 1e6) / 1e6;
}

// The corners of [0, w] x [0, h] of image space through `m`.
PointBox CornersBox(const Program::Matrix& m, double w, double h) {
    // The corners are (0, 0), (w, 0), (0, h) and (w, h). Taking the extremes of all four covers
    // turned and mirrored images: a quarter turn with a=0, b=1, c=-1, d=0, e=100, f=0 and a 20 x
    // 10 image gives the box 90 0 100 20.
    const double xs[] = {m.e, m.a * w + m.e, m.c * h + m.e, m.a * w + m.c * h + m.e};
    const double ys[] = {m.f, m.b * w + m.f, m.d * h + m.f, m.b * w + m.d * h + m.f};
    return PointBox{Snapped(*std::min_element(std::begin(xs), std::end(xs))),
                    Snapped(*std::min_element(std::begin(ys), std::end(ys))),
                    Snapped(*std::max_element(std::begin(xs), std::end(xs))),
                    Snapped(*std::max_element(std::begin(ys), std::end(ys)))};
}

} // namespace

std::optional<PointBox> NativePageBox(std::string_view postScript) {
    Pixmora::Kernel::MemoryFileSystem files;
    files.Put("page", std::vector<uint8_t>(postScript.begin(), postScript.end()));
    Codecs::KernelCodecsRedirects redirects = Pixmora::Kernel::MemoryRedirects(files);
    const auto close = [&redirects](Pixmora::Kernel::KernelStream* s) { redirects.Close(s); };
    // Declared after `redirects`, which its deleter refers to, so that it is closed before
    // `redirects` is destroyed.
    std::unique_ptr<Pixmora::Kernel::KernelStream, decltype(close)> stream(
        redirects.Open("page", Codecs::OPEN_MODE_OPEN, Codecs::ACCESS_READ, 0), close);
    if (!stream) {
        return std::nullopt;
    }
    // The same bounds as the native load: its work budget and the render time limit.
    Program::EvaluatorLimits limits;
    const double seconds = Pixmora::Kernel::CodecSettings::RenderTimeLimitSeconds();
    // Zero, a negative limit or one of 1e6 seconds and more leaves the deadline as EvaluatorLimits
    // sets it; the upper bound also keeps the conversion to clock ticks in range.
    if (seconds > 0 && seconds < 1e6) {
        limits.deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    }
    Codecs::StreamReader reader(redirects, stream.get());
    Program::PaintedImage found;
    try {
        found = Program::EvaluateProgram(reader, limits);
    } catch (const Program::Declined&) {
        return std::nullopt;
    }
    // The code below calls front(), so there must be a band; a determinant near zero means the
    // image collapses to a line or a point.
    if (found.bands.empty() || std::abs(found.imageToPage.Determinant()) < 1e-12) {
        return std::nullopt;
    }
    // Only an image the decoder takes whose data paints at least its first row: else what the
    // page shows is the renderer's to say.
    const uint64_t maxPixels = Pixmora::Kernel::CodecSettings::MaxPixels();
    uint64_t rows = 0;
    for (const auto& band : found.bands) {
        Raster::DecodedShape shape;
        if (Raster::ShapeOf(band, maxPixels, shape) != Pixmora::Kernel::RESULT_SUCCESS) {
            return std::nullopt;
        }
        // Bands of 100, 100 and 50 rows count as one image 250 rows high.
        rows += band.height;
    }
    if (!Raster::FirstRowArrives(found.bands.front(), reader, maxPixels)) {
        return std::nullopt;
    }
    // Bands continue the first band's image space downward.
    return CornersBox(found.imageToPage, found.bands.front().width, static_cast<double>(rows));
}

#else

std::optional<PointBox> NativePageBox(std::string_view) {
    return std::nullopt;
}

#endif

} // namespace PixmoraCli
