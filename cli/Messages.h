#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace PixmoraCli {

inline constexpr const char* PROGRAM_NAME = "pixmora-eps";

// Exit status for a result: 0 success, 1 not recognised, 2 any other failure.
int ExitStatusFor(int32_t result);

// A file name as it may be shown on a terminal: control bytes become '?'.
std::string DisplayName(std::string_view name);

// "pixmora-eps: FILE: WHAT (RESULT_NAME N)"; without the file part when `file` is empty.
std::string FailureMessage(std::string_view file, std::string_view what, int32_t result);

// The kernel's description of a result as a phrase: "the file is not in a recognised format".
std::string ResultPhrase(int32_t result);

// The same, and for RESULT_RENDERER_DISABLED why the native reader left the page to the
// renderer, where it says: "... turned off (the page needs the renderer: operator 'show' paints
// text)".
std::string ResultPhrase(int32_t result, std::string_view nativeDecline);

} // namespace PixmoraCli
