#pragma once

#include "container/EpsSections.h"

#include <string>
#include <string_view>

namespace PixmoraCli {

// The sections of the EPS file `in` held in `bytes`; CliError (RESULT_FORMAT, saying why) when
// it is no EPS file or its DOS EPS header does not fit it.
Pixmora::Kernel::Codecs::Container::EpsLayout EpsLayoutOf(const std::string& in,
                                                          std::string_view bytes);

} // namespace PixmoraCli
