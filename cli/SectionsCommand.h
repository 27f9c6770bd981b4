#pragma once

#include "cli/CommandLine.h"

namespace PixmoraCli {

// pixmora-eps sections IN [--json]: the parts of an EPS file (the DOS EPS header's PostScript,
// WMF and TIFF sections, an EPSI preview inside the PostScript) with offsets, lengths and kinds.
int RunSections(const CommandLine& line);

} // namespace PixmoraCli
