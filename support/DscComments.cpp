/*
 * Finds structuring comments in PostScript text held in memory and turns their values into strings
 * or numbers. Both readers walk the lines with ForEachLine, whose callback returns false to stop,
 * and InHeader decides where the header ends. CommentValue cuts out a value as a view into the
 * caller's text; ReadDscComments copies what it returns, while ReadBoxNumbers parses the view
 * through PositiveBox and, for a deferred box, goes on to the trailer.
 */
#include "support/DscComments.h"

#include "support/DscLines.h"

#include <charconv>
#include <cmath>

namespace Pixmora::Kernel::Codecs::Dsc {

namespace {

constexpr size_t VALUE_MAX = 1024;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The header's lines: the first, then header comments up to %%EndComments.
bool InHeader(const TextLine& line) {
    // The line at offset 0 passes whatever it holds, unless it is %%EndComments itself.
    return (line.begin == 0 || IsHeaderComment(line.text)) &&
           !StartsWith(line.text, "%%EndComments");
}

std::optional<std::array<double, 4>> PositiveBox(std::string_view text) {
    // A box without area is refused: "0 0 10 0" has four numbers but no height.
    std::array<double, 4> v{};
    if (!ReadFourNumbers(text, v, NumberEnd::Anywhere) || !(v[2] - v[0] > 0) ||
        !(v[3] - v[1] > 0)) {
        return std::nullopt;
    }
    return v;
}

} // namespace

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr stops at the end of the text, so a text shorter than the prefix compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view TrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<std::string_view> CommentValue(std::string_view line, std::string_view key) {
    if (!StartsWith(line, key)) {
        return std::nullopt;
    }
    return TrimBlanks(line.substr(key.size()));
}

// On failure, values may already hold the numbers read before the bad one.
bool ReadFourNumbers(std::string_view text, std::array<double, 4>& values, NumberEnd end) {
    if (text.empty()) {
        return false; // and an empty view may have no storage to point into
    }
    const char* p = text.data();
    const char* last = text.data() + text.size();
    for (double& value : values) {
        // C's reading skips all its white space (a line holds no line break).
        while (p < last &&
               (IsBlank(*p) || (end == NumberEnd::Anywhere && (*p == '\v' || *p == '\f')))) {
            ++p;
        }
        if (last - p > 1 && *p == '+' && p[1] != '-') {
            ++p; // from_chars takes no plus sign; "+-1" is no number
        }
        const auto [next, error] = std::from_chars(p, last, value);
        // from_chars also accepts "inf" and "nan", hence the finite check. With AtBlank, "20junk"
        // fails because the number stops at "j"; with Anywhere it gives 20.
        if (error != std::errc() || next == p || !std::isfinite(value) ||
            (end == NumberEnd::AtBlank && next < last && !IsBlank(*next))) {
            return false;
        }
        p = next;
    }
    return true;
}

std::vector<std::pair<std::string, std::string>>
ReadDscComments(std::string_view postScript, const std::vector<std::string_view>& names) {
    std::vector<std::optional<std::string>> values(names.size());
    ForEachLine(postScript, [&](const TextLine& line) {
        if (!InHeader(line)) {
            return false;
        }
        for (size_t i = 0; i < names.size(); ++i) {
            // The first occurrence counts even when its value is empty, as an empty string still
            // sets the optional.
            if (values[i]) {
                continue;
            }
            const std::string key = "%%" + std::string(names[i]) + ":";
            if (const auto value = CommentValue(line.text, key)) {
                values[i] = std::string(value->substr(0, VALUE_MAX));
            }
        }
        return true;
    });
    std::vector<std::pair<std::string, std::string>> found;
    for (size_t i = 0; i < names.size(); ++i) {
        if (values[i]) {
            found.emplace_back(std::string(names[i]), *values[i]);
        }
    }
    return found;
}

std::optional<std::array<double, 4>> ReadBoxNumbers(std::string_view postScript, bool hires) {
    const std::string_view key = hires ? "%%HiResBoundingBox:" : "%%BoundingBox:";
    std::optional<std::string_view> header;
    ForEachLine(postScript, [&](const TextLine& line) {
        if (!InHeader(line)) {
            return false;
        }
        // The first match ends the walk, even if its value later proves not to be a box.
        header = CommentValue(line.text, key);
        return !header;
    });
    if (!header) {
        return std::nullopt;
    }
    if (header->find("(atend)") == std::string_view::npos) {
        return PositiveBox(*header);
    }
    // The last trailer is taken, so those of documents embedded earlier in the text are passed
    // over.
    const size_t trailer = postScript.rfind("%%Trailer");
    if (trailer == std::string_view::npos) {
        return std::nullopt;
    }
    std::optional<std::string_view> last;
    ForEachLine(postScript.substr(trailer), [&](const TextLine& line) {
        if (const auto value = CommentValue(line.text, key)) {
            // Later matches replace earlier ones; if the last does not parse, there is no falling
            // back to one before it.
            last = value;
        }
        return true;
    });
    return last ? PositiveBox(*last) : std::nullopt;
}

} // namespace Pixmora::Kernel::Codecs::Dsc
