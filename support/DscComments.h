#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Pixmora::Kernel::Codecs::Dsc {

// The pieces every reader of PostScript's structuring comments ("%%BoundingBox: 0 0 10 20")
// is made of, whether it reads text in memory (the toolbox) or a stream (the PostScript
// codec): the comments are read alike and differ only in what a caller does with them.

bool StartsWith(std::string_view text, std::string_view prefix);

// `text` without the blanks (spaces and tabs) around it.
std::string_view TrimBlanks(std::string_view text);

// Whether a line after the first continues the header comments as DSC has it: "%" and a
// printable character other than a space (the header ends at %%EndComments or at the first
// line that is not so).
inline bool IsHeaderComment(std::string_view line) {
    return line.size() >= 2 && line[0] == '%' && line[1] > ' ' && line[1] < 0x7F;
}

// The value of the comment `key` ("%%BoundingBox:") when `line` is that comment, as written
// after the key, blanks around it removed.
std::optional<std::string_view> CommentValue(std::string_view line, std::string_view key);

// Where each of a box's numbers may end.
enum class NumberEnd {
    Anywhere, // as C reads numbers one after another: "0 0 10 20junk" is a box
    AtBlank,  // as PostScript tokens: each runs on up to a blank or the line's end
};

// Four finite numbers "llx lly urx ury", each after blanks (Anywhere: C's white space) and
// with a sign of its own; decimal only and locale-free. False for anything else.
bool ReadFourNumbers(std::string_view text, std::array<double, 4>& values, NumberEnd end);

// The header comments of PostScript text among `names` ("Creator", "Title", ...) that it
// gives, in the order of `names`, each with its value as written (blanks around it removed,
// at most 1024 bytes; "%%+" continuation lines are not joined). The first of each counts.
std::vector<std::pair<std::string, std::string>>
ReadDscComments(std::string_view postScript, const std::vector<std::string_view>& names);

// The %%HiResBoundingBox (with `hires`) or %%BoundingBox of PostScript text as numbers: the
// header's first, or, when it says "(atend)", the last after the last %%Trailer. nullopt when
// there is none or it does not hold four numbers (NumberEnd::Anywhere) with a positive width
// and height.
std::optional<std::array<double, 4>> ReadBoxNumbers(std::string_view postScript, bool hires);

} // namespace Pixmora::Kernel::Codecs::Dsc
