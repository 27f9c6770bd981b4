#pragma once

#include "cli/CommandLine.h"

namespace PixmoraCli {

// `pixmora-eps convert IN OUT`: reads IN, writes OUT atomically; returns 0, or raises CliError.
int RunConvert(const CommandLine& line);

} // namespace PixmoraCli
