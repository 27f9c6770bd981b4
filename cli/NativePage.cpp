#include "cli/NativePage.h"

#ifdef PIXMORA_HAVE_BBOX_PASS
#include "host/CodecSettings.h"
#include "host/Redirects.h"
#include "host/Results.h"
#include "kernel/Streams.h"
#include "siblings/pdf/program/Decline.h"
#include "siblings/pdf/program/Evaluator.h"
#include "siblings/pdf/raster/ImageDecoder.h"
#include "siblings/pdf/raster/SourceChain.h"
#include "support/StreamReader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <vector>
#endif

namespace PixmoraCli {

using Pixmora::Kernel::Codecs::Container::PointBox;

#ifdef PIXMORA_HAVE_BBOX_PASS

namespace Codecs = Pixmora::Kernel::Codecs;
namespace Program = Pixmora::Kernel::Codecs::Siblings::Program;
namespace Raster = Pixmora::Kernel::Codecs::Siblings::Raster;

namespace {

double Snapped(double v) {
    return std::round(v * 1e6) / 1e6;
}

uint32_t Be16(std::string_view b, size_t at) {
    return (uint32_t{static_cast<uint8_t>(b[at])} << 8) | static_cast<uint8_t>(b[at + 1]);
}

// The length of the JPEG data at the start of `b` (SOI to EOI, by its marker segments and, after
// each SOS, the entropy-coded bytes up to the next marker that is not a restart), with its frame
// header's size and components; 0 when the data is not baseline, extended or progressive
// Huffman JPEG, or ends first. Only the framing is read; the decoder never sees these bytes.
size_t JpegLength(std::string_view b, uint32_t& width, uint32_t& height, int& components) {
    if (b.size() < 4 || static_cast<uint8_t>(b[0]) != 0xFF || static_cast<uint8_t>(b[1]) != 0xD8) {
        return 0;
    }
    bool framed = false;
    size_t at = 2;
    while (at + 1 < b.size()) {
        if (static_cast<uint8_t>(b[at]) != 0xFF) {
            return 0;
        }
        const uint8_t marker = static_cast<uint8_t>(b[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9) {
            return framed ? at + 2 : 0;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (at + 4 > b.size()) {
            return 0;
        }
        const size_t length = Be16(b, at + 2);
        if (length < 2 || at + 2 + length > b.size()) {
            return 0;
        }
        if (marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            return 0; // lossless, hierarchical or arithmetic-coded: not every PDF reader's
        }
        if (marker >= 0xC0 && marker <= 0xC2) {
            if (length < 8 || framed) {
                return 0;
            }
            height = Be16(b, at + 5);
            width = Be16(b, at + 7);
            components = static_cast<uint8_t>(b[at + 9]);
            framed = static_cast<uint8_t>(b[at + 4]) == 8;
        }
        at += 2 + length;
        if (marker == 0xDA) {
            // Entropy-coded data: 0xFF is followed by 0 (a stuffed byte) or a restart marker.
            while (at + 1 < b.size()) {
                const auto next = static_cast<uint8_t>(b[at + 1]);
                if (static_cast<uint8_t>(b[at]) == 0xFF && next != 0 &&
                    !(next >= 0xD0 && next <= 0xD7) && next != 0xFF) {
                    break;
                }
                ++at;
            }
        }
    }
    return 0;
}

bool DefaultDecode(const Raster::ImagePlan& plan, int components) {
    if (!plan.hasDecode) {
        return true;
    }
    for (int i = 0; i < components; ++i) {
        if (plan.decode[2 * i] != 0 || plan.decode[2 * i + 1] != 1) {
            return false;
        }
    }
    return true;
}

} // namespace

struct NativePage::State {
    Pixmora::Kernel::MemoryFileSystem files;
    Codecs::KernelCodecsRedirects redirects = Pixmora::Kernel::MemoryRedirects(files);
    Pixmora::Kernel::KernelStream* stream = nullptr;
    std::optional<Codecs::StreamReader> reader;
    bool found = false;
    Program::PaintedImage image;
    uint64_t rows = 0;

    ~State() {
        if (stream != nullptr) {
            redirects.Close(stream);
        }
    }
};

NativePage::NativePage(std::string_view postScript) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.files.Put("page", std::vector<uint8_t>(postScript.begin(), postScript.end()));
    s.stream = s.redirects.Open("page", Codecs::OPEN_MODE_OPEN, Codecs::ACCESS_READ, 0);
    if (s.stream == nullptr) {
        return;
    }
    s.reader.emplace(s.redirects, s.stream);
    // The same bounds as the native load: its work budget and the render time limit.
    Program::EvaluatorLimits limits;
    const double seconds = Pixmora::Kernel::CodecSettings::RenderTimeLimitSeconds();
    if (seconds > 0 && seconds < 1e6) {
        limits.deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    }
    try {
        s.image = Program::EvaluateProgram(*s.reader, limits);
    } catch (const Program::Declined&) {
        return;
    }
    if (s.image.bands.empty() || std::abs(s.image.imageToPage.Determinant()) < 1e-12) {
        return;
    }
    // Only an image the decoder takes whose data paints at least its first row: else what the
    // page shows is the renderer's to say.
    const uint64_t maxPixels = Pixmora::Kernel::CodecSettings::MaxPixels();
    for (const auto& band : s.image.bands) {
        Raster::DecodedShape shape;
        if (Raster::ShapeOf(band, maxPixels, shape) != Pixmora::Kernel::RESULT_SUCCESS) {
            return;
        }
        s.rows += band.height;
    }
    s.found = Raster::RowsArrive(s.image.bands.front(), *s.reader, maxPixels);
}

NativePage::~NativePage() = default;

bool NativePage::Found() const {
    return state_->found;
}

PointBox NativePage::PlacedBox() const {
    // Bands continue the first band's image space downward.
    const Program::Matrix& m = state_->image.imageToPage;
    const double w = state_->image.bands.front().width;
    const double h = static_cast<double>(state_->rows);
    const double xs[] = {m.e, m.a * w + m.e, m.c * h + m.e, m.a * w + m.c * h + m.e};
    const double ys[] = {m.f, m.b * w + m.f, m.d * h + m.f, m.b * w + m.d * h + m.f};
    return PointBox{Snapped(*std::min_element(std::begin(xs), std::end(xs))),
                    Snapped(*std::min_element(std::begin(ys), std::end(ys))),
                    Snapped(*std::max_element(std::begin(xs), std::end(xs))),
                    Snapped(*std::max_element(std::begin(ys), std::end(ys)))};
}

std::optional<NativePage::Jpeg> NativePage::JpegData(double originX, double originY) {
    State& s = *state_;
    if (!s.found || s.image.bands.size() != 1) {
        return std::nullopt;
    }
    const Raster::ImagePlan& plan = s.image.bands.front();
    const int components = plan.space == Raster::ColorSpace::Gray  ? 1
                           : plan.space == Raster::ColorSpace::Rgb ? 3
                                                                   : 0;
    if (plan.mask || components == 0 || plan.bitsPerComponent != 8 || plan.sources.size() != 1 ||
        plan.sources[0].kind != Raster::SourceKind::File || plan.sources[0].filters.empty() ||
        plan.sources[0].filters.back().kind != Raster::FilterKind::Dct ||
        !DefaultDecode(plan, components)) {
        return std::nullopt;
    }
    // The data beneath the DCT filter: only text encodings may lie between it and the file.
    Raster::ImagePlan beneath = plan;
    auto& filters = beneath.sources[0].filters;
    filters.pop_back();
    for (const auto& step : filters) {
        if (step.kind != Raster::FilterKind::Ascii85 && step.kind != Raster::FilterKind::AsciiHex) {
            return std::nullopt;
        }
    }
    // Text decoding never grows the data: the file's size bounds what is read.
    const int64_t end = s.reader->End();
    if (end <= 0) {
        return std::nullopt;
    }
    Raster::SourceChain chain(*s.reader, beneath, Pixmora::Kernel::CodecSettings::MaxPixels());
    Jpeg jpeg;
    std::vector<uint8_t> block(64 * 1024);
    while (jpeg.bytes.size() < static_cast<uint64_t>(end)) {
        const size_t n = chain.Top().Read(block);
        jpeg.bytes.append(reinterpret_cast<const char*>(block.data()), n);
        if (n < block.size()) {
            break;
        }
    }
    if (chain.Top().Status() == Raster::SourceStatus::Damaged) {
        return std::nullopt;
    }
    const size_t length = JpegLength(jpeg.bytes, jpeg.width, jpeg.height, jpeg.components);
    if (length == 0 || jpeg.width != plan.width || jpeg.height != plan.height ||
        jpeg.components != components) {
        return std::nullopt;
    }
    jpeg.bytes.resize(length);
    // PDF's unit square (first row at the top) to the image's samples, then to the page.
    const double w = plan.width;
    const double h = plan.height;
    const Program::Matrix m = Program::Matrix{w, 0, 0, -h, 0, h}
                                  .Then(s.image.imageToPage)
                                  .Then(Program::Matrix{1, 0, 0, 1, -originX, -originY});
    const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    std::copy(std::begin(values), std::end(values), jpeg.matrix);
    return jpeg;
}

#else

struct NativePage::State {};

NativePage::NativePage(std::string_view) : state_(std::make_unique<State>()) {}
NativePage::~NativePage() = default;
bool NativePage::Found() const {
    return false;
}
PointBox NativePage::PlacedBox() const {
    return {};
}
std::optional<NativePage::Jpeg> NativePage::JpegData(double, double) {
    return std::nullopt;
}

#endif

std::optional<PointBox> NativePageBox(std::string_view postScript) {
    const NativePage page(postScript);
    if (!page.Found()) {
        return std::nullopt;
    }
    return page.PlacedBox();
}

} // namespace PixmoraCli
