/*
 * Reads a picture's bounding box from PostScript text and writes one back as comment lines.
 * Reading tries the fine comment before the whole-point one and leaves the parsing to
 * Dsc::ReadBoxNumbers. Writing formats both lines first, rounded outward, then collects the byte
 * ranges to replace in the header and after the last %%Trailer. One forward pass then copies the
 * text around those ranges.
 */
#include "container/BoundingBoxComments.h"

#include "container/EpsiPreview.h"
#include "support/DscComments.h"
#include "support/DscLines.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace Pixmora::Kernel::Codecs::Container {

namespace {

constexpr std::string_view BOX = "%%BoundingBox:";
constexpr std::string_view HIRES = "%%HiResBoundingBox:";

using Dsc::ForEachLine;
using Dsc::StartsWith;
using Dsc::TextLine;

// Header comments: the first line, then lines of "%%" or "%!" up to %%EndComments.
bool IsHeaderLine(const TextLine& line) {
    return line.begin == 0 || IsHeaderComment(line.text);
}

std::string Points(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

std::optional<PointBox> ReadBoxComment(std::string_view postScript, bool hires) {
    const auto v = Dsc::ReadBoxNumbers(postScript, hires);
    return v ? std::optional<PointBox>(PointBox{(*v)[0], (*v)[1], (*v)[2], (*v)[3]}) : std::nullopt;
}

std::optional<PointBox> ReadPictureBox(std::string_view postScript) {
    const std::optional<PointBox> fine = ReadBoxComment(postScript, true);
    return fine ? fine : ReadBoxComment(postScript, false);
}

std::string BoundingBoxLine(const PointBox& box) {
    // floor and ceil run before the formatting because %.0f alone rounds to nearest: a right edge
    // of 99.4 would print as 99 and cut the picture, while ceil gives 100. A left edge of -0.4
    // becomes -1.
    return std::string(BOX) + " " + Points(std::floor(box.llx), "%.0f") + " " +
           Points(std::floor(box.lly), "%.0f") + " " + Points(std::ceil(box.urx), "%.0f") + " " +
           Points(std::ceil(box.ury), "%.0f");
}

std::string HiResBoundingBoxLine(const PointBox& box) {
    // Thousandths outward, so that the written box still holds every mark.
    const auto down = [](double v) { return Points(std::floor(v * 1000) / 1000, "%.3f"); };
    // The same 0.0017 is written 0.001 as a left edge and 0.002 as a right edge.
    const auto up = [](double v) { return Points(std::ceil(v * 1000) / 1000, "%.3f"); };
    return std::string(HIRES) + " " + down(box.llx) + " " + down(box.lly) + " " + up(box.urx) +
           " " + up(box.ury);
}

std::string WithBoxComments(std::string_view postScript, const PointBox& box) {
    const std::string boxLine = BoundingBoxLine(box);
    const std::string hiresLine = HiResBoundingBoxLine(box);
    // The lines to replace: [begin, end) of each, and which comment it is.
    struct Replacement {
        size_t begin;
        size_t end;
        // Points at one of the two local strings above, which must outlive the list.
        const std::string* line;
    };
    std::vector<Replacement> replacements;
    bool haveBox = false;
    bool haveHires = false;
    size_t firstLineEnd = 0;
    size_t firstLineNext = 0;
    ForEachLine(postScript, [&](const TextLine& line) {
        if (line.begin == 0) {
            firstLineEnd = line.end;
            firstLineNext = line.next;
        }
        if (!IsHeaderLine(line)) {
            return false;
        }
        if (StartsWith(line.text, BOX)) {
            replacements.push_back({line.begin, line.end, &boxLine});
            haveBox = true;
        } else if (StartsWith(line.text, HIRES)) {
            replacements.push_back({line.begin, line.end, &hiresLine});
            haveHires = true;
        }
        return !StartsWith(line.text, "%%EndComments");
    });
    // Only the last %%Trailer is looked at, and only when a line break stands right before it, so
    // the word inside a line does not count.
    if (const size_t trailer = postScript.rfind("%%Trailer");
        trailer != std::string_view::npos && trailer > firstLineNext &&
        (postScript[trailer - 1] == '\n' || postScript[trailer - 1] == '\r')) {
        ForEachLine(postScript.substr(trailer), [&](const TextLine& line) {
            if (StartsWith(line.text, BOX)) {
                // Line offsets count from the trailer here, so `trailer` is added back. haveBox
                // stays as the header left it: a comment found only here does not stop one being
                // added to the header.
                replacements.push_back({trailer + line.begin, trailer + line.end, &boxLine});
            } else if (StartsWith(line.text, HIRES)) {
                replacements.push_back({trailer + line.begin, trailer + line.end, &hiresLine});
            }
            return true;
        });
    }
    const std::string_view eol = LineBreakOf(postScript);
    std::string out;
    out.reserve(postScript.size() + 128);
    size_t at = 0;
    // Missing comments go after the first line.
    if (!haveBox || !haveHires) {
        out.append(postScript.substr(0, firstLineEnd));
        out += eol;
        if (!haveBox) {
            out += boxLine;
            out += firstLineNext > firstLineEnd || haveHires ? eol : std::string_view();
        }
        if (!haveHires) {
            out += hiresLine;
            out += firstLineNext > firstLineEnd ? eol : std::string_view();
        }
        at = firstLineNext;
    }
    // `at` is the first byte not yet copied. The loop only moves forward, so it needs the ranges
    // in ascending order and without overlaps.
    for (const Replacement& r : replacements) {
        out.append(postScript.substr(at, r.begin - at));
        // The range stops before the line break, which the next append copies unchanged.
        out += *r.line;
        at = r.end;
    }
    out.append(postScript.substr(at));
    return out;
}

} // namespace Pixmora::Kernel::Codecs::Container
