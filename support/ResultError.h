#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Pixmora::Kernel::Codecs {

// A failure to report with a result code: what went wrong with which file, and the code that
// names it (a kernel result, or the closest one for a reader of our own). Raised by the support
// layer's file readers; the command reports it, a codec turns it into its result.
class ResultError : public std::runtime_error {
public:
    ResultError(int32_t result, std::string file, const std::string& what)
        : std::runtime_error(what), result_(result), file_(std::move(file)) {}

    int32_t Result() const { return result_; }
    const std::string& File() const { return file_; }

private:
    int32_t result_;
    std::string file_;
};

} // namespace Pixmora::Kernel::Codecs
