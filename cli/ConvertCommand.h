#pragma once

#include "cli/CommandLine.h"
#include "cli/FileKinds.h"

#include <string>

namespace PixmoraCli {

// `pixmora-eps convert IN OUT`: reads IN, writes OUT atomically; returns 0, or raises CliError.
int RunConvert(const CommandLine& line);

// Reads `in` and writes it to `out` as `kind`, atomically, with the options of `line`; raises
// CliError. Thread-safe: the batch mode runs it for many files at once. *codecUsed, when
// given, gets the name of what read IN (a codec, or the command's "PNG" and "PNM" readers).
void ConvertFile(const std::string& in, const std::string& out, OutputKind kind,
                 const CommandLine& line, std::string* codecUsed = nullptr);

} // namespace PixmoraCli
