#pragma once

#include "cli/CommandLine.h"

#include <string>
#include <string_view>

namespace PixmoraCli {

// The EPS file `in` (held in `bytes`) with a new preview of its page in the kind --format
// names (tiff, the default: a colour LZW TIFF; tiff4: 1-bit uncompressed; wmf: a
// metafile holding a bitmap; epsi: %%BeginPreview lines of 8-bit grey, or 1-bit with --depth 1), at
// --dpi (default 72) or with its longer side --size pixels. The PostScript stays byte for byte
// (with epsi, the preview lines are its only change); previews the file had are dropped.
std::string WithNewPreview(const std::string& in, std::string_view bytes, const CommandLine& line);

} // namespace PixmoraCli
