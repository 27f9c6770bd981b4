#pragma once

#include "cli/CommandLine.h"

namespace PixmoraCli {

// `pixmora-eps info`: describes every file; returns the exit status of the worst result.
int RunInfo(const CommandLine& line);

} // namespace PixmoraCli
