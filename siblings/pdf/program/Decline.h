#pragma once

#include <string>
#include <utility>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

// Thrown wherever the program reader meets something it does not know or cannot bound: the file
// goes to the renderer. One exception from any depth keeps every check a single line. `reason`
// says why in a few words ("operator 'show' paints text", "step budget exhausted"); a decline
// raised without one inside an operator gets that operator's name on its way out.
struct Declined {
    std::string reason;
};

[[noreturn]] inline void Decline(std::string reason = {}) {
    throw Declined{std::move(reason)};
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
