#pragma once

#include "cli/CommandLine.h"

#include <functional>
#include <string>

namespace PixmoraCli {

// The options of the batch mode (convert IN... -o DIR [--to TYPE] [--jobs N] [--progress |
// --no-progress]), of info --jobs and of thumbnail -s SIZE, parsed beside ParseCommandLine.

// The long name of a short option ("-o" is "--output-dir", "-j" "--jobs", "-s"
// "--thumbnail-size"); any other word as it is.
std::string LongOptionFor(const std::string& word);

// Takes the option `name` into `line` when it is one of these; false when it is not.
// UsageError for a bad value.
bool ParseBatchOption(const std::string& name, const std::function<std::string()>& value,
                      const std::function<void()>& noValue, CommandLine& line);

// UsageError when these options do not fit the command, or the files do not fit them.
void CheckBatchOptions(const CommandLine& line);

// What a parsed line runs: "info", "convert" (one file), "batch" (convert -o), "thumbnail".
std::string CommandToRun(const CommandLine& line);

// The thumbnail's size when -s is not given.
inline constexpr int DEFAULT_THUMBNAIL_SIZE = 256;
inline constexpr int MAX_THUMBNAIL_SIZE = 4096;

} // namespace PixmoraCli
