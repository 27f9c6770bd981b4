#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

// Thrown wherever the program reader meets something it does not know or cannot bound: the file
// goes to the renderer. One exception from any depth keeps every check a single line. `reason`
// says why in a few words ("operator 'show' paints text", "step budget exhausted"); a decline
// raised without one inside an operator gets that operator's name on its way out.
struct Declined {
    std::string reason;
};

// A name for a reason's text, in quotes: at most 40 characters, those outside printable ASCII
// as '?', so that a program's long or binary name does not become the message.
inline std::string Quoted(std::string_view name) {
    constexpr size_t kMost = 40;
    std::string out = "'";
    for (size_t i = 0; i < name.size() && i < kMost; ++i) {
        const char c = name[i];
        out += c >= 0x20 && c < 0x7f ? c : '?';
    }
    out += name.size() > kMost ? "...'" : "'";
    return out;
}

[[noreturn]] inline void Decline(std::string reason = {}) {
    throw Declined{std::move(reason)};
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
