#pragma once

#include "support/DscComments.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Pixmora::Kernel::Codecs::Container {

// The largest EPSI preview read: a side of at most this many pixels. Previews are small
// pictures; the bound keeps a false %%BeginPreview line from sizing an allocation.
inline constexpr uint32_t EPSI_SIDE_MAX = 16384;

// Where an EPSI preview sits in PostScript text: from the start of its %%BeginPreview line to
// the end of its %%EndPreview line (line break included).
struct EpsiPlace {
    size_t begin = 0;
    size_t end = 0;
};

// The preview of `postScript`, looked for in the comments before %%BeginProlog, %%BeginSetup
// or %%Page (only there may it stand); nothing when there is none or it does not end.
std::optional<EpsiPlace> FindEpsiPreview(std::string_view postScript);
// Where its %%BeginPreview line starts, ended or not.
std::optional<size_t> FindEpsiBegin(std::string_view postScript);

// A preview's picture: top row first, one byte a pixel, 0 black and 255 white.
struct EpsiPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0; // bits a sample as stored: 1, 2, 4 or 8
    std::vector<uint8_t> grey;
};

// What %%BeginPreview: W H D N says, checked: sides from 1 to EPSI_SIDE_MAX, depth 1, 2, 4 or 8.
// `preview` is the text FindEpsiPreview gives.
bool ReadEpsiHeader(std::string_view preview, uint32_t& width, uint32_t& height, uint32_t& depth,
                    std::string& message);

// Decodes the preview: the hexadecimal digits of its comment lines, rows padded to whole bytes,
// high bits first, 0 white and the largest sample black. nullopt when the header is wrong or
// the data ends early (the message says which).
std::optional<EpsiPicture> ReadEpsiPicture(std::string_view preview, std::string& message);

// The preview's lines for a grey picture (0 black, 255 white, top row first) at depth 1 or 8:
// %%BeginPreview: W H D N, each row on lines of at most 80 characters starting "% ", and
// %%EndPreview, each line ended by `eol`.
std::string EpsiLines(const std::vector<uint8_t>& grey, uint32_t width, uint32_t height,
                      uint32_t depth, std::string_view eol);

// `postScript` with its EPSI preview taken out, and with `lines` put in where it stood, or,
// when it had none, after the header's comments (after %%EndComments, or before the first
// line that is not a header comment). Everything else stays byte for byte.
std::string ReplaceEpsiPreview(std::string_view postScript, std::string_view lines);

// Whether a line continues the header comments (support/DscComments.h).
using Dsc::IsHeaderComment;

// The line break the text uses first: "\r\n", "\r" or "\n" (the default).
std::string_view LineBreakOf(std::string_view text);

} // namespace Pixmora::Kernel::Codecs::Container
