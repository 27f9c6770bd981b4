#include "siblings/pdf/ImagePlacement.h"

#include "host/CodecSettings.h"
#include "host/Results.h"
#include "siblings/pdf/GhostscriptRun.h"
#include "siblings/pdf/page/PageGeometry.h"
#include "siblings/pdf/program/ProgramReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

// The pass only has to reach the image: a program that takes longer keeps the kernel's dpi.
constexpr double kMostPassSeconds = 5;
// The report is two short lines; a file that prints more is read this far.
constexpr size_t kMostRead = 16 << 10;

constexpr std::string_view kWord = "image";

uint64_t MostPicturePixels() {
    return std::max<uint64_t>(CodecSettings::PictureMaxPixels(), 1);
}

// What both prologues start with: userdict is where they define, and the pieces of a report.
constexpr const char* kReportParts = R"PS(userdict begin
/PxmOut { =string cvs print ( ) print } bind def
/PxmArray { mark 4 1 roll aload pop matrix currentmatrix aload pop matrix defaultmatrix aload pop ]
} bind def
/PxmDict { dup /Width get 1 index /Height get 2 index /ImageMatrix get } bind def
/PxmFive { 4 index 4 index 3 index } bind def
)PS";

// Each report: "PXM<token> <operator> <width> <height>", the image matrix, the current and the
// default matrix (six numbers each). Operands are copied from under the call without being
// taken, so the original operator gets exactly what the program gave; the copies wait under them
// and are printed once the original returned, so that a call the operator refuses reports
// nothing. The token is a random one of this pass, inside procedures that are execute-only: the
// program can neither read it nor print a line that counts. "@" stands for it.
constexpr const char* kPrologue = R"PS(/PxmSeen false def
/PxmPaint { (PXM@ paint\n) print flush quit } bind executeonly def
/PxmFirst { PxmSeen { PxmPaint } if userdict /PxmSeen true put } bind executeonly def
/image { PxmFirst dup type /dicttype eq { PxmDict PxmArray 2 1 roll } { PxmFive PxmArray 6 1 roll }
  ifelse systemdict /image get exec (PXM@ image ) print { PxmOut } forall (\n) print flush
} bind executeonly def
/imagemask { PxmFirst dup type /dicttype eq { PxmDict PxmArray 2 1 roll }
  { PxmFive PxmArray 6 1 roll } ifelse systemdict /imagemask get exec
  (PXM@ imagemask ) print { PxmOut } forall (\n) print flush } bind executeonly def
/colorimage { PxmFirst 1 index { dup } { 1 } ifelse 2 add dup 4 add index 1 index 4 add index
  3 -1 roll dup 4 1 roll 3 add index PxmArray exch 5 add 1 roll systemdict /colorimage get exec
  (PXM@ colorimage ) print { PxmOut } forall (\n) print flush } bind executeonly def
[ # ] { { PxmPaint } def } forall
/showpage { (PXM@ end\n) print flush quit } bind executeonly def
end
)PS";

// The same report while the page is drawn as it would be without it: every operator the pass
// takes for painting, and the image operators, call the real one. The first "paint" or "end"
// closes the report: a page of text prints one line, not one a glyph. Whether it is closed is
// one byte of a string only two execute-only procedures reach (PxmOpen, PxmClose), so that
// nothing the program can write to (userdict) changes what is drawn or reported.
constexpr const char* kWatch =
    R"PS((0) dup [ exch { 0 get 48 eq } /exec cvx ] cvx bind executeonly /PxmOpen exch def
[ exch { 0 49 put } /exec cvx ] cvx bind executeonly /PxmClose exch def
/PxmPaint { PxmOpen { PxmClose (PXM@ paint\n) print flush } if } bind executeonly def
[ # ] { systemdict 1 index known { dup systemdict exch get [ /PxmPaint cvx 3 -1 roll ] cvx
  bind executeonly def } { pop } ifelse } forall
/image { dup type /dicttype eq { PxmDict PxmArray 2 1 roll } { PxmFive PxmArray 6 1 roll }
  ifelse systemdict /image get exec
  PxmOpen { (PXM@ image ) print { PxmOut } forall (\n) print flush } { pop } ifelse
} bind executeonly def
/imagemask { dup type /dicttype eq { PxmDict PxmArray 2 1 roll }
  { PxmFive PxmArray 6 1 roll } ifelse systemdict /imagemask get exec
  PxmOpen { (PXM@ imagemask ) print { PxmOut } forall (\n) print flush } { pop } ifelse
} bind executeonly def
/colorimage { 1 index { dup } { 1 } ifelse 2 add dup 4 add index 1 index 4 add index
  3 -1 roll dup 4 1 roll 3 add index PxmArray exch 5 add 1 roll systemdict /colorimage get exec
  PxmOpen { (PXM@ colorimage ) print { PxmOut } forall (\n) print flush } { pop } ifelse
} bind executeonly def
/showpage { PxmOpen { PxmClose (PXM@ end\n) print flush } if systemdict /showpage get exec
} bind executeonly def
end
)PS";

// What the prologue takes for painting ("#" in it): any of these the program runs ends the pass
// with "paint".
constexpr std::array<std::string_view, 21> kPainting = {
    "fill",    "eofill", "stroke", "rectfill",  "rectstroke", "ufill",      "ueofill",
    "ustroke", "shfill", "show",   "ashow",     "widthshow",  "awidthshow", "kshow",
    "xshow",   "yshow",  "xyshow", "glyphshow", "cshow",      "erasepage",  "copypage"};

// The numbers of one report line after its operator, or false.
bool Numbers(std::string_view line, std::array<double, 20>& numbers) {
    size_t count = 0;
    while (!line.empty()) {
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            break;
        }
        line.remove_prefix(start);
        const size_t end = std::min(line.find(' '), line.size());
        double value = 0;
        const auto [ptr, error] = std::from_chars(line.data(), line.data() + end, value);
        if (error != std::errc() || ptr != line.data() + end || !std::isfinite(value) ||
            count == numbers.size()) {
            return false;
        }
        numbers[count++] = value;
        line.remove_prefix(end);
    }
    return count == numbers.size();
}

Program::Matrix MatrixAt(const std::array<double, 20>& n, size_t at) {
    return {n[at], n[at + 1], n[at + 2], n[at + 3], n[at + 4], n[at + 5]};
}

bool Invertible(const Program::Matrix& m) {
    const double det = m.Determinant();
    return std::isfinite(det) && std::abs(det) > 1e-12;
}

bool Near(double value, double scale) {
    return std::abs(value) <= 1e-6 * scale;
}

// Reads at most kMostRead bytes of the pass's output.
std::string ReadOutput(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    std::vector<char> buffer(kMostRead);
    size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    text.assign(buffer.data(), got);
    return text;
}

// `text` with the token for "@" and the painting operators for "#".
std::string Expanded(const char* text, const std::string& token) {
    std::string prologue;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '@') {
            prologue += token;
        } else if (*c == '#') {
            for (const std::string_view name : kPainting) {
                prologue.append("/").append(name).append(" ");
            }
        } else {
            prologue += *c;
        }
    }
    return prologue;
}

} // namespace

std::string PlacementPrologue(const std::string& token) {
    return Expanded(kReportParts, token) + Expanded(kPrologue, token);
}

std::string WatchPrologue(const std::string& token) {
    return Expanded(kReportParts, token) + Expanded(kWatch, token);
}

bool PaintsBesidesOneImage(std::string_view declineReason) {
    const std::string_view stop = Program::UnemulatedStop(declineReason);
    return !stop.empty() && std::find(kPainting.begin(), kPainting.end(), stop) != kPainting.end();
}

std::string PlacementToken() {
    // Letters and digits only: it stands inside a PostScript string.
    static constexpr std::string_view kDigits =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::random_device random;
    std::string token;
    for (int i = 0; i < 24; ++i) {
        token += kDigits[random() % kDigits.size()];
    }
    return token;
}

bool ParsePlacement(std::string_view output, const std::string& token, ImagePlacement& placement) {
    const std::string prefix = "PXM" + token + " ";
    size_t images = 0;
    while (!output.empty()) {
        const size_t end = std::min(output.find('\n'), output.size());
        std::string_view line = output.substr(0, end);
        output.remove_prefix(std::min(end + 1, output.size()));
        if (token.empty() || line.substr(0, prefix.size()) != prefix) {
            continue; // the program's own output, forged reports among it
        }
        line.remove_prefix(prefix.size());
        if (line == "paint") {
            return false;
        }
        if (line == "end") {
            break;
        }
        const size_t space = line.find(' ');
        const std::string_view name = line.substr(0, space);
        if (space == std::string_view::npos ||
            (name != "image" && name != "colorimage" && name != "imagemask")) {
            return false;
        }
        std::array<double, 20> n{};
        if (!Numbers(line.substr(space), n) || ++images > 1) {
            return false;
        }
        if (n[0] < 1 || n[1] < 1 || n[0] > UINT32_MAX || n[1] > UINT32_MAX ||
            n[0] != std::floor(n[0]) || n[1] != std::floor(n[1])) {
            return false;
        }
        const Program::Matrix image = MatrixAt(n, 2);
        const Program::Matrix current = MatrixAt(n, 8);
        const Program::Matrix standard = MatrixAt(n, 14);
        if (!Invertible(image) || !Invertible(standard)) {
            return false;
        }
        placement.width = static_cast<uint32_t>(n[0]);
        placement.height = static_cast<uint32_t>(n[1]);
        placement.toPage = image.Inverse().Then(current).Then(standard.Inverse());
    }
    return images == 1;
}

bool OwnSizePage(const ImagePlacement& placement, const PostScriptFacts& facts,
                 PageGeometry& page) {
    const Program::Matrix& m = placement.toPage;
    const double scale = std::max({std::abs(m.a), std::abs(m.b), std::abs(m.c), std::abs(m.d)});
    // Points a sample takes along its row and along its column, upright or turned a quarter.
    double alongRow = 0;
    double alongColumn = 0;
    if (Near(m.b, scale) && Near(m.c, scale)) {
        alongRow = std::abs(m.a);
        alongColumn = std::abs(m.d);
    } else if (Near(m.a, scale) && Near(m.d, scale)) {
        alongRow = std::abs(m.b);
        alongColumn = std::abs(m.c);
    } else {
        return false;
    }
    if (!(alongRow > 0) || !(alongColumn > 0)) {
        return false;
    }
    // The finer of the two: no sample shares a pixel.
    double dpi = std::max(72.0 / alongRow, 72.0 / alongColumn);
    if (!std::isfinite(dpi) || dpi < 1 || dpi > kMostDpi) {
        return false;
    }
    // The file chose this resolution: it is held to the settings' bounds.
    dpi = std::min(dpi, MostPictureDpi());
    // The image's extent on the page, in points.
    const double w = placement.width;
    const double h = placement.height;
    const std::array<double, 4> xs{m.e, m.a * w + m.e, m.c * h + m.e, m.a * w + m.c * h + m.e};
    const std::array<double, 4> ys{m.f, m.b * w + m.f, m.d * h + m.f, m.b * w + m.d * h + m.f};
    const auto [left, right] = std::minmax_element(xs.begin(), xs.end());
    const auto [bottom, top] = std::minmax_element(ys.begin(), ys.end());

    const PostScriptFacts box = WithChosenBox(facts);
    if (PageFor(box, dpi, page) != RESULT_SUCCESS) {
        return false;
    }
    // Past the pixel budget, the resolution at which the box holds it (a little under, for the
    // rounding of the sides).
    const uint64_t budget = MostPicturePixels();
    if (const uint64_t pixels = uint64_t{page.width} * page.height; pixels > budget) {
        dpi *= std::sqrt(static_cast<double>(budget) / static_cast<double>(pixels)) * 0.999;
        if (!(dpi > 0) || PageFor(box, dpi, page) != RESULT_SUCCESS) {
            return false;
        }
    }
    const double pixel = 72.0 / dpi;
    // Writers round the box to whole points, or cut it (ImageMagick's epsf: gives a 184.32 point
    // high image a %%HiResBoundingBox of 184): a box within a point of the image is its box.
    const double near = std::max(pixel, 1.0);
    if (box.hasBox && std::abs(box.llx - *left) < near && std::abs(box.urx - *right) < near &&
        std::abs(box.lly - *bottom) < near && std::abs(box.ury - *top) < near) {
        // The image's own extent: whole samples, however the box was rounded.
        const double across = std::floor((*right - *left) / pixel + 0.5);
        const double down = std::floor((*top - *bottom) / pixel + 0.5);
        if (!(across >= 1 && down >= 1 && across <= INT32_MAX && down <= INT32_MAX)) {
            return false;
        }
        page.llx = *left;
        page.lly = *bottom;
        page.width = static_cast<uint32_t>(across);
        page.height = static_cast<uint32_t>(down);
    }
    const uint64_t pixels = uint64_t{page.width} * page.height;
    return pixels <= CodecSettings::MaxPixels() && pixels <= budget;
}

bool ResolutionOpen() {
    const double scale = CodecSettings::RenderScale();
    return !CodecSettings::RenderDpiSet() && CodecSettings::RenderFitWidth() == 0 &&
           CodecSettings::RenderFitHeight() == 0 &&
           (!std::isfinite(scale) || scale <= 0 || scale == 1);
}

void CopyScan::Feed(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size && !found_; ++i) {
        const auto c = static_cast<char>(data[i]);
        if (c == kWord[matched_]) {
            found_ = ++matched_ == kWord.size();
        } else {
            // "i" is the word's only letter that starts it, so a mismatch restarts cleanly.
            matched_ = c == kWord[0] ? 1 : 0;
        }
    }
    // The library's string hash runs at memory speed; pieces chained in order.
    const uint64_t piece =
        std::hash<std::string_view>{}({reinterpret_cast<const char*>(data), size});
    key_ = (key_ ^ piece) * 0x100000001b3ULL + 0x9e3779b97f4a7c15ULL;
    size_ += size;
}

namespace {

// Answers of the pass by content key: whether the file paints one image, and where. A pass that
// ran out of time is remembered only for the rest of its call (the call's deadline): later passes
// of that call would have less time still, and another call may have more.
struct Answer {
    uint64_t key = 0;
    bool used = false;
    bool single = false;
    ImagePlacement placement;
    std::optional<std::chrono::steady_clock::time_point> timedOutWithin;
};

std::mutex answersMutex;
std::array<Answer, 8> answers;
size_t nextAnswer = 0;

bool Remembered(uint64_t key, Answer& answer) {
    const std::optional<std::chrono::steady_clock::time_point> deadline = CodecSettings::Deadline();
    const std::lock_guard lock(answersMutex);
    for (const Answer& a : answers) {
        if (a.used && a.key == key && (!a.timedOutWithin || a.timedOutWithin == deadline)) {
            answer = a;
            return true;
        }
    }
    return false;
}

void Remember(const Answer& answer) {
    const std::lock_guard lock(answersMutex);
    answers[nextAnswer] = answer;
    nextAnswer = (nextAnswer + 1) % answers.size();
}

Answer ReportAnswer(uint64_t key, const std::string& report, const std::string& token) {
    Answer answer;
    answer.key = key;
    answer.used = true;
    answer.single = ParsePlacement(ReadOutput(report), token, answer.placement);
    return answer;
}

} // namespace

bool PlacementKnown(uint64_t key) {
    Answer answer;
    return Remembered(key, answer);
}

void RememberReport(uint64_t key, const std::string& report, const std::string& token) {
    Remember(ReportAnswer(key, report, token));
}

bool FindOwnSizePage(const std::string& input, const std::string& directory, const CopyScan& scan,
                     const PostScriptFacts& facts, PageGeometry& page) {
    // The pass only chooses a size: with the call's time spent the kernel's size stands.
    if (!scan.Found() || CodecSettings::DeadlinePassed()) {
        return false;
    }
    Answer answer;
    if (!Remembered(scan.Key(), answer)) {
        RenderRequest request;
        request.input = input;
        request.output = directory + "/placement.txt";
        request.standardOutput = request.output;
        const std::string token = PlacementToken();
        request.prologue = PlacementPrologue(token);
        request.directory = directory;
        request.memoryLimit = CodecSettings::RenderMemoryLimit();
        const double limit = CodecSettings::RenderTimeLimitSeconds();
        request.timeLimitSeconds = std::isfinite(limit) && limit > 0
                                       ? std::min(limit, kMostPassSeconds)
                                       : kMostPassSeconds;
        // A pass that failed is not remembered, nor one that ran out of time beyond its call:
        // with more time it may answer.
        if (const int32_t r = RunGhostscript(request); r != RESULT_SUCCESS) {
            if (const auto deadline = CodecSettings::Deadline(); r == RESULT_TIMEOUT && deadline) {
                answer.key = scan.Key();
                answer.used = true;
                answer.timedOutWithin = deadline;
                Remember(answer);
            }
            return false;
        }
        answer = ReportAnswer(scan.Key(), request.standardOutput, token);
        Remember(answer);
    }
    PageGeometry own;
    if (!answer.single || !OwnSizePage(answer.placement, facts, own)) {
        return false;
    }
    page = own;
    return true;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
