#pragma once

#include "tests/support/TempDir.h"

#include <sys/resource.h>

#include <optional>
#include <string>
#include <vector>

namespace PixmoraTest {

struct CommandResult {
    int status = -1; // the exit status; -1 when the command did not exit normally
    std::string out;
    std::string err;
};

// Runs the built pixmora-eps with `args` in `directory`. Its output goes to files outside that
// directory, so that the directory holds only what the command itself made. With a file size
// limit, writes past it fail (EFBIG) instead of stopping the command.
CommandResult RunCommand(const std::vector<std::string>& args, const std::string& directory,
                         std::optional<rlim_t> fileSizeLimit = std::nullopt);

using TempDir = Pixmora::Tests::TempDir;

} // namespace PixmoraTest
