#include "siblings/pdf/page/DscComments.h"

#include "host/Results.h"
#include "support/DscComments.h"
#include "support/DscLines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

using Dsc::StartsWith;

// One kind of value that can be given in the header or deferred to the trailer.
template <typename T> struct Deferrable {
    bool given = false;
    bool atEnd = false;
    T value{};
};

struct Comments {
    Deferrable<std::array<double, 4>> box;
    bool boxUnreadable = false; // a first box comment given but not four numbers
    Deferrable<std::array<double, 4>> hiResBox;
    Deferrable<int32_t> pages;
};

// `text`: the comment's value, blanks around it removed.
void TakeBox(std::string_view text, Deferrable<std::array<double, 4>>& slot, bool inTrailer) {
    if (!inTrailer && slot.given) {
        return; // the first header value counts
    }
    if (!inTrailer && text == "(atend)") {
        slot.atEnd = true;
        return;
    }
    // The renderer reads the numbers as tokens: one runs on up to white space.
    std::array<double, 4> values{};
    if (Dsc::ReadFourNumbers(text, values, Dsc::NumberEnd::AtBlank)) {
        slot.given = true;
        slot.value = values;
    }
}

void TakePages(std::string_view text, Deferrable<int32_t>& slot, bool inTrailer) {
    if (!inTrailer && slot.given) {
        return;
    }
    if (!inTrailer && text == "(atend)") {
        slot.atEnd = true;
        return;
    }
    int32_t value = 0;
    const auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && next != text.data() && value >= 0) {
        slot.given = true;
        slot.value = value;
    }
}

// Takes the comments this reader knows from a line; false when it is none of them.
bool TakeComment(std::string_view line, Comments& comments, bool inTrailer) {
    constexpr std::string_view kHiRes = "%%HiResBoundingBox:";
    constexpr std::string_view kBox = "%%BoundingBox:";
    constexpr std::string_view kPages = "%%Pages:";
    if (const auto hiRes = Dsc::CommentValue(line, kHiRes)) {
        const bool before = comments.hiResBox.given || comments.hiResBox.atEnd;
        TakeBox(*hiRes, comments.hiResBox, inTrailer);
        if (!before && !inTrailer && !comments.hiResBox.given && !comments.hiResBox.atEnd) {
            comments.boxUnreadable = true;
        }
    } else if (const auto box = Dsc::CommentValue(line, kBox)) {
        const bool before = comments.box.given || comments.box.atEnd;
        TakeBox(*box, comments.box, inTrailer);
        if (!before && !inTrailer && !comments.box.given && !comments.box.atEnd) {
            comments.boxUnreadable = true;
        }
    } else if (const auto pages = Dsc::CommentValue(line, kPages)) {
        TakePages(*pages, comments.pages, inTrailer);
    } else {
        return false;
    }
    return true;
}

bool NeedsTrailer(const Comments& c) {
    const bool boxPending = !c.hiResBox.given && !c.box.given && (c.hiResBox.atEnd || c.box.atEnd);
    return boxPending || (c.pages.atEnd && !c.pages.given);
}

} // namespace

int32_t ReadPostScriptFacts(StreamReader& reader, PostScriptFacts& facts) {
    facts = PostScriptFacts{};
    if (!reader.Rewind()) {
        return RESULT_FILE_READ;
    }
    Dsc::StreamLines lines(reader);
    std::string_view line;
    if (!lines.Next(line) || !(StartsWith(line, "%!") || StartsWith(line, "%%!"))) {
        return RESULT_NOT_RECOGNISED;
    }
    // Printable text only: the renderer's reading of a first line with other bytes was seen to
    // differ.
    facts.epsHeader = StartsWith(line, "%!PS-Adobe-") &&
                      line.find("EPSF") != std::string_view::npos &&
                      std::all_of(line.begin(), line.end(),
                                  [](char c) { return c == '\t' || (c >= 0x20 && c < 0x7F); });
    Comments comments;
    // The header: comment lines up to %%EndComments or the first line that is not a comment.
    while (lines.Next(line)) {
        if (StartsWith(line, "%%EndComments") || (!line.empty() && line[0] != '%')) {
            break;
        }
        TakeComment(line, comments, false);
    }
    if (NeedsTrailer(comments)) {
        // Values given "(atend)" come from the outermost trailer; documents embedded between
        // %%BeginDocument and %%EndDocument have trailers of their own.
        int depth = 0;
        bool inTrailer = false;
        Comments trailer;
        while (lines.Next(line)) {
            if (StartsWith(line, "%%BeginDocument")) {
                ++depth;
            } else if (StartsWith(line, "%%EndDocument")) {
                depth = std::max(0, depth - 1);
            } else if (depth == 0 && StartsWith(line, "%%Trailer")) {
                inTrailer = true;
            } else if (depth == 0 && StartsWith(line, "%%EOF")) {
                break;
            } else if (depth == 0 && inTrailer) {
                TakeComment(line, trailer, true);
            }
        }
        if (!comments.hiResBox.given && comments.hiResBox.atEnd) {
            comments.hiResBox = trailer.hiResBox;
        }
        if (!comments.box.given && comments.box.atEnd) {
            comments.box = trailer.box;
        }
        if (!comments.pages.given && comments.pages.atEnd) {
            comments.pages = trailer.pages;
        }
    }
    // A box whose upper right corner is not above and right of its lower left makes the
    // renderer's page size negative or empty: an error too.
    auto inverted = [](const Deferrable<std::array<double, 4>>& b) {
        return b.given && (b.value[2] <= b.value[0] || b.value[3] <= b.value[1]);
    };
    facts.boxUnreadable =
        comments.boxUnreadable || inverted(comments.box) || inverted(comments.hiResBox);
    const auto* box = comments.hiResBox.given ? &comments.hiResBox
                      : comments.box.given    ? &comments.box
                                              : nullptr;
    if (box != nullptr) {
        facts.hasBox = true;
        facts.llx = std::min(box->value[0], box->value[2]);
        facts.lly = std::min(box->value[1], box->value[3]);
        facts.urx = std::max(box->value[0], box->value[2]);
        facts.ury = std::max(box->value[1], box->value[3]);
    }
    if (comments.box.given) {
        const auto& v = comments.box.value;
        facts.hasIntegerBox = true;
        facts.integerBox = {std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                            std::max(v[1], v[3])};
    }
    facts.pages = comments.pages.given ? comments.pages.value : 0;
    return RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
