#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace PixmoraCli {

enum class InputKind { Png, Pnm, Kernel };

// Decided by the file's first bytes: the PNG signature, or "P1" to "P7" followed by white
// space; anything else goes to the kernel's codecs. CliError (RESULT_FILE_OPEN) when the file
// cannot be read.
InputKind SniffInput(const std::string& path);
// The same for a file's first bytes.
InputKind SniffBytes(std::string_view bytes);

enum class OutputKind { Eps, Png, Pbm, Pgm, Ppm, Pnm, Pam, Tif, Pdf };

// By the extension, in any letter case; nothing for an unknown one.
std::optional<OutputKind> OutputKindFor(const std::string& path);

// The extension in lower case without its dot; empty when there is none.
std::string ExtensionOf(const std::string& path);

} // namespace PixmoraCli
