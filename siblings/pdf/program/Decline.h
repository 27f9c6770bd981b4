#pragma once

namespace Pixmora::Kernel::Codecs::Siblings::Program {

// Thrown wherever the program reader meets something it does not know or cannot bound: the file
// goes to the renderer. One exception from any depth keeps every check a single line.
struct Declined {};

[[noreturn]] inline void Decline() {
    throw Declined{};
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
