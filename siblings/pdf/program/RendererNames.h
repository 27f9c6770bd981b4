#pragma once

#include <string_view>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

// Whether the renderer's systemdict (Ghostscript 10 under -dSAFER) holds `name`: what `where` and
// `known` answer for a name the evaluator does not define itself.
bool RendererHasName(std::string_view name);

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
