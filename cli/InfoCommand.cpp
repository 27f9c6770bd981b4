#include "cli/InfoCommand.h"

#include "cli/JsonWriter.h"
#include "cli/Messages.h"
#include "host/FileInfo.h"
#include "host/Results.h"
#include "kernel/Api.h"

#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>

namespace PixmoraCli {

using namespace Pixmora::Kernel;

namespace {

std::string Plural(int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "pic.eps: EPS, 100 x 50, 8 bits, format 16, 1 page, 5200 bytes in memory".
std::string DescriptionLine(const std::string& file, const std::string& codec,
                            const FILEINFO& info) {
    std::string line = DisplayName(file) + ": " + (codec.empty() ? "?" : DisplayName(codec));
    line += ", " + std::to_string(info.Width) + " x " + std::to_string(info.Height);
    line += ", " + Plural(info.BitsPerPixel, "bit", "bits");
    line += ", format " + std::to_string(info.Format);
    line += ", " + Plural(info.TotalPages, "page", "pages");
    line += ", " + Plural(info.SizeMem, "byte", "bytes") + " in memory";
    if (!info.Compression.empty()) {
        line += ", compression " + DisplayName(info.Compression);
    }
    return line;
}

std::string JsonLine(const std::string& file, std::optional<int32_t> result,
                     const std::string& codec, const FILEINFO& info) {
    JsonObject object;
    object.AddString("file", file);
    if (result) {
        object.AddNumber("result", *result);
    } else {
        object.AddStringOrNull("result", std::nullopt);
    }
    object.AddStringOrNull("codec", codec.empty() ? std::nullopt : std::optional(codec))
        .AddNumber("Format", info.Format)
        .AddNumber("Width", info.Width)
        .AddNumber("Height", info.Height)
        .AddNumber("BitsPerPixel", info.BitsPerPixel)
        .AddNumber("SizeMem", info.SizeMem)
        .AddNumber("TotalPages", info.TotalPages)
        .AddString("Compression", info.Compression);
    return object.Text();
}

} // namespace

int RunInfo(const CommandLine& line) {
    const FileOptions options = FileOptionsFor(line);
    int status = 0;
    for (const std::string& file : line.files) {
        FILEINFO info;
        std::string codec;
        std::optional<int32_t> result;
        std::string failure;
        try {
            result = Pxm_FileInfo(file, info, options, &codec);
        } catch (const std::bad_alloc&) {
            result = RESULT_NO_MEMORY;
        } catch (const std::exception& e) {
            // A codec raised an error instead of answering: there is no result code to show.
            failure = e.what();
        }
        const int fileStatus = result ? ExitStatusFor(*result) : 2;
        status = std::max(status, fileStatus);
        if (line.json) {
            std::printf("%s\n", JsonLine(file, result, codec, info).c_str());
        } else if (fileStatus == 0) {
            std::printf("%s\n", DescriptionLine(file, codec, info).c_str());
        }
        if (!line.json && fileStatus != 0) {
            std::fflush(stdout);
            const std::string message =
                result ? FailureMessage(file, ResultPhrase(*result), *result)
                       : std::string(PROGRAM_NAME) + ": " + DisplayName(file) + ": " + failure;
            std::fprintf(stderr, "%s\n", message.c_str());
        } else if (line.json && !result) {
            std::fprintf(stderr, "%s: %s: %s\n", PROGRAM_NAME, DisplayName(file).c_str(),
                         failure.c_str());
        }
    }
    std::fflush(stdout);
    return status;
}

} // namespace PixmoraCli
