#pragma once

#include <string>
#include <string_view>

namespace PixmoraCli {

// The whole file at `path`, or standard input for "-", at most 4 GiB. CliError
// (RESULT_FILE_OPEN or RESULT_FILE_READ, the system's reason in the message) when it cannot be
// read.
std::string ReadFileBytes(const std::string& path);

// Writes `bytes` as the file `path`, whole or not at all (AtomicOutput), or to standard output
// for "-". CliError (RESULT_FILE_CREATE, RESULT_FILE_WRITE) on failure.
void WriteFileBytes(const std::string& path, std::string_view bytes, bool durable);

// Whether `path` names a standard stream.
inline bool IsStandardStream(const std::string& path) {
    return path == "-";
}

} // namespace PixmoraCli
