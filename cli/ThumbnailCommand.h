#pragma once

#include "cli/CommandLine.h"

namespace PixmoraCli {

// `pixmora-eps thumbnail [-s SIZE] IN OUT.png`: the picture fitted into SIZE x SIZE (default
// 256) as PNG, for file managers. Returns 0, or raises CliError.
int RunThumbnail(const CommandLine& line);

} // namespace PixmoraCli
