#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Pixmora::Kernel::Codecs::Container {

// The header comments of PostScript text among `names` ("Creator", "Title", ...) that it
// gives, in the order of `names`, each with its value as written (blanks around it removed,
// at most 1024 bytes; "%%+" continuation lines are not joined). The first of each counts.
std::vector<std::pair<std::string, std::string>>
ReadDscComments(std::string_view postScript, const std::vector<std::string_view>& names);

} // namespace Pixmora::Kernel::Codecs::Container
