#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace PixmoraCli {

// A failure the command reports and exits on: what went wrong with which file, and the result
// code that names it (a kernel result, or the closest one for the command's own readers and
// writers).
class CliError : public std::runtime_error {
public:
    CliError(int32_t result, std::string file, const std::string& what)
        : std::runtime_error(what), result_(result), file_(std::move(file)) {}

    int32_t Result() const { return result_; }
    const std::string& File() const { return file_; }

private:
    int32_t result_;
    std::string file_;
};

} // namespace PixmoraCli
