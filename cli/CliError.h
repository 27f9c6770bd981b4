#pragma once

#include "support/ResultError.h"

namespace PixmoraCli {

// A failure the command reports and exits on: what went wrong with which file, and the result
// code that names it (a kernel result, or the closest one for the command's own readers and
// writers).
using CliError = Pixmora::Kernel::Codecs::ResultError;

} // namespace PixmoraCli
