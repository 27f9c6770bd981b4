#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace PixmoraCli {

// What convert --json prints for one file.
struct ConvertReport {
    std::string input;
    std::string output;
    std::string codec; // what read the input; empty when nothing did
    int32_t result = 0;
    std::string message; // empty on success
    double seconds = 0;
};

// One JSON object on one line: input, output, codec, size (the output's bytes, null when it was
// not written), result, result_name, message, seconds.
std::string ConvertJson(const ConvertReport& report);

} // namespace PixmoraCli
