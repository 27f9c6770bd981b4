/*
 * Wraps the kernel's layout parser for the command: its empty result and message become an
 * exception that names the file, so callers receive only a valid layout.
 */
#include "cli/EpsLayoutOf.h"

#include "cli/CliError.h"
#include "host/Results.h"

namespace PixmoraCli {

Pixmora::Kernel::Codecs::Container::EpsLayout EpsLayoutOf(const std::string& in,
                                                          std::string_view bytes) {
    std::string message;
    auto layout = Pixmora::Kernel::Codecs::Container::ReadEpsLayout(bytes, message);
    if (!layout) {
        throw CliError(Pixmora::Kernel::RESULT_FORMAT, in, message);
    }
    return *layout;
}

} // namespace PixmoraCli
