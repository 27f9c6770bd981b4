#pragma once

#include <string>
#include <string_view>

namespace Pixmora::Kernel::Codecs::Siblings {

// Writes the program a renderer pass runs as the new file `path` (mode 0600): `postScript`, then
// a line break and a showpage for an EPS file that shows no page of its own (a second page, when
// it does, is never reached: a pass stops after the first). False when it cannot be written.
bool WritePassInput(const std::string& path, std::string_view postScript);

} // namespace Pixmora::Kernel::Codecs::Siblings
