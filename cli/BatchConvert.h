#pragma once

#include "cli/CommandLine.h"

namespace PixmoraCli {

// `pixmora-eps convert IN... -o DIR [--to TYPE] [--jobs N]`: converts every input into DIR, many
// at once, each atomically; a progress line on a terminal, then a summary with every failure.
// Returns 0 when all were converted, 1 when the worst was a file not recognised, 2 otherwise;
// on SIGINT, SIGTERM or SIGHUP it finishes the files under way, starts no more, reports and ends
// by that signal.
int RunBatch(const CommandLine& line);

} // namespace PixmoraCli
