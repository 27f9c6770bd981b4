/*
 * Turns the record of one conversion into a JSON object, taking the output's size from the file
 * system because the record does not carry it.
 */
#include "cli/ConvertReport.h"

#include "cli/FileBytes.h"
#include "cli/JsonWriter.h"
#include "host/Results.h"
#include "kernel/ResultNames.h"

#include <sys/stat.h>

namespace PixmoraCli {

std::string ConvertJson(const ConvertReport& report) {
    JsonObject object;
    object.AddString("input", report.input)
        .AddString("output", report.output)
        .AddStringOrNull("codec",
                         report.codec.empty() ? std::nullopt : std::optional(report.codec));
    struct stat written {};
    // The size is looked up only after success on a named output: "-" leaves no file to measure,
    // and after a failure an older file of that name could supply a misleading number.
    if (report.result >= Pixmora::Kernel::RESULT_SUCCESS && !IsStandardStream(report.output) &&
        ::stat(report.output.c_str(), &written) == 0) {
        object.AddNumber("size", static_cast<int64_t>(written.st_size));
    } else {
        object.AddStringOrNull("size", std::nullopt);
    }
    object.AddNumber("result", report.result)
        .AddString("result_name", Pixmora::Kernel::ResultName(report.result))
        .AddString("message", report.message)
        .AddDecimal("seconds", report.seconds, 3);
    return object.Text();
}

} // namespace PixmoraCli
