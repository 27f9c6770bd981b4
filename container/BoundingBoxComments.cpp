#include "container/BoundingBoxComments.h"

#include "container/EpsiPreview.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Pixmora::Kernel::Codecs::Container {

namespace {

constexpr std::string_view BOX = "%%BoundingBox:";
constexpr std::string_view HIRES = "%%HiResBoundingBox:";

struct TextLine {
    size_t begin = 0;
    size_t end = 0; // before the line break
    size_t next = 0;
    std::string_view text;
};

// The lines of `text` that the callback wants, in order; the callback answers whether to go on.
template <typename Each> void ForEachLine(std::string_view text, Each each) {
    for (size_t at = 0; at < text.size();) {
        TextLine line;
        line.begin = at;
        line.end = text.find_first_of("\r\n", at);
        if (line.end == std::string_view::npos) {
            line.end = text.size();
        }
        line.next = line.end;
        if (line.next < text.size() && text[line.next] == '\r') {
            ++line.next;
        }
        if (line.next < text.size() && text[line.next] == '\n') {
            ++line.next;
        }
        line.text = text.substr(line.begin, line.end - line.begin);
        if (!each(line)) {
            return;
        }
        at = line.next;
    }
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Header comments: the first line, then lines of "%%" or "%!" up to %%EndComments.
bool IsHeaderLine(const TextLine& line) {
    return line.begin == 0 || IsHeaderComment(line.text);
}

std::optional<PointBox> ParseBox(std::string_view values) {
    std::string text(values);
    const char* at = text.c_str();
    double v[4];
    for (double& value : v) {
        char* end = nullptr;
        value = std::strtod(at, &end);
        if (end == at || !std::isfinite(value)) {
            return std::nullopt;
        }
        at = end;
    }
    PointBox box{v[0], v[1], v[2], v[3]};
    if (!(box.Width() > 0) || !(box.Height() > 0)) {
        return std::nullopt;
    }
    return box;
}

std::string Points(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

std::optional<PointBox> ReadBoxComment(std::string_view postScript, bool hires) {
    const std::string_view key = hires ? HIRES : BOX;
    std::optional<std::string_view> header;
    ForEachLine(postScript, [&](const TextLine& line) {
        if (!IsHeaderLine(line)) {
            return false;
        }
        if (StartsWith(line.text, key)) {
            header = line.text.substr(key.size());
            return false;
        }
        return !StartsWith(line.text, "%%EndComments");
    });
    if (!header) {
        return std::nullopt;
    }
    if (header->find("(atend)") == std::string_view::npos) {
        return ParseBox(*header);
    }
    // The trailer's last comment.
    std::optional<std::string_view> trailer;
    const size_t after = postScript.rfind("%%Trailer");
    if (after == std::string_view::npos) {
        return std::nullopt;
    }
    ForEachLine(postScript.substr(after), [&](const TextLine& line) {
        if (StartsWith(line.text, key)) {
            trailer = line.text.substr(key.size());
        }
        return true;
    });
    return trailer ? ParseBox(*trailer) : std::nullopt;
}

std::string BoundingBoxLine(const PointBox& box) {
    return std::string(BOX) + " " + Points(std::floor(box.llx), "%.0f") + " " +
           Points(std::floor(box.lly), "%.0f") + " " + Points(std::ceil(box.urx), "%.0f") + " " +
           Points(std::ceil(box.ury), "%.0f");
}

std::string HiResBoundingBoxLine(const PointBox& box) {
    // Thousandths outward, so that the written box still holds every mark.
    const auto down = [](double v) { return Points(std::floor(v * 1000) / 1000, "%.3f"); };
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
    if (const size_t trailer = postScript.rfind("%%Trailer");
        trailer != std::string_view::npos && trailer > firstLineNext &&
        (postScript[trailer - 1] == '\n' || postScript[trailer - 1] == '\r')) {
        ForEachLine(postScript.substr(trailer), [&](const TextLine& line) {
            if (StartsWith(line.text, BOX)) {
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
    for (const Replacement& r : replacements) {
        out.append(postScript.substr(at, r.begin - at));
        out += *r.line;
        at = r.end;
    }
    out.append(postScript.substr(at));
    return out;
}

} // namespace Pixmora::Kernel::Codecs::Container
