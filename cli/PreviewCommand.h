#pragma once

#include "cli/CommandLine.h"

namespace PixmoraCli {

// pixmora-eps preview extract|remove|add IN OUT: takes a file's preview out as it is stored
// (a PNG for an EPSI preview), writes the plain EPS without its previews, or adds one
// (PreviewAdd.h), replacing any the file has.
int RunPreview(const CommandLine& line);

} // namespace PixmoraCli
