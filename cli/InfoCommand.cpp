#include "cli/InfoCommand.h"

#include "cli/CliError.h"
#include "cli/FileKinds.h"
#include "cli/JsonWriter.h"
#include "cli/Messages.h"
#include "cli/ParallelRun.h"
#include "cli/PngIo.h"
#include "cli/PnmIo.h"
#include "cli/RasterResolution.h"
#include "host/FileInfo.h"
#include "host/Results.h"
#include "kernel/Api.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace PixmoraCli {

using namespace Pixmora::Kernel;

namespace {

// A resolution to two decimals, without trailing zeros: "300", "299.5".
std::string Dpi(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string s = text;
    while (!s.empty() && s.back() == '0') {
        s.pop_back();
    }
    if (!s.empty() && s.back() == '.') {
        s.pop_back();
    }
    return s;
}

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
    if (const std::string space = ColorSpaceName(info.ColorSpace); !space.empty()) {
        line += ", colour space " + space;
    }
    if (info.XResolution > 0 && info.YResolution > 0) {
        line += ", " + Dpi(info.XResolution) + " x " + Dpi(info.YResolution) + " dpi";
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
        .AddString("Compression", info.Compression)
        .AddStringOrNull("ColorSpace",
                         info.ColorSpace != COLOR_SPACE_UNKNOWN
                             ? std::optional<std::string>(ColorSpaceName(info.ColorSpace))
                             : std::nullopt);
    return object.Text();
}

struct FileReport {
    int status = 0;
    std::string out; // for standard output, line breaks included
    std::string err; // for standard error
};

// PNG and PNM files, which the command reads itself, are described by its own readers under
// codec names of their own; everything else by the kernel's codecs.
std::optional<int32_t> DescribeOwn(const std::string& file, const CommandLine& line, FILEINFO& info,
                                   std::string& codec) {
    if (line.codec) {
        return std::nullopt;
    }
    InputKind kind = InputKind::Kernel;
    try {
        kind = SniffInput(file);
    } catch (const CliError&) {
        return std::nullopt; // the kernel answers with its own result for a file it cannot open
    }
    if (kind == InputKind::Kernel) {
        return std::nullopt;
    }
    codec = kind == InputKind::Png ? "PNG" : "PNM";
    try {
        const ImageHeader header = kind == InputKind::Png ? DescribePng(file) : DescribePnm(file);
        info.Width = header.width;
        info.Height = header.height;
        info.BitsPerPixel = header.bits;
        info.TotalPages = 1;
        info.SizeMem = BitmapSizeMem(header.width, header.height, header.bits);
        info.Compression = header.compression;
        return RESULT_SUCCESS;
    } catch (const CliError& e) {
        return e.Result();
    }
}

FileReport Describe(const std::string& file, const CommandLine& line, const FileOptions& options) {
    FileReport report;
    FILEINFO info;
    std::string codec;
    std::optional<int32_t> result;
    std::string failure;
    try {
        result = DescribeOwn(file, line, info, codec);
        if (!result) {
            result = Pxm_FileInfo(file, info, options, &codec);
            AddRasterResolution(file, info);
        }
    } catch (const std::bad_alloc&) {
        result = RESULT_NO_MEMORY;
    } catch (const std::exception& e) {
        // A codec raised an error instead of answering: there is no result code to show.
        failure = e.what();
    }
    report.status = result ? ExitStatusFor(*result) : 2;
    if (line.json) {
        report.out = JsonLine(file, result, codec, info) + "\n";
    } else if (report.status == 0) {
        report.out = DescriptionLine(file, codec, info) + "\n";
    }
    if (!line.json && report.status != 0) {
        report.err =
            (result ? FailureMessage(file, ResultPhrase(*result), *result)
                    : std::string(PROGRAM_NAME) + ": " + DisplayName(file) + ": " + failure) +
            "\n";
    } else if (line.json && !result) {
        report.err = std::string(PROGRAM_NAME) + ": " + DisplayName(file) + ": " + failure + "\n";
    }
    return report;
}

} // namespace

int RunInfo(const CommandLine& line) {
    const FileOptions options = FileOptionsFor(line);
    const size_t count = line.files.size();
    std::vector<std::optional<FileReport>> reports(count);
    std::mutex reportsMutex;
    size_t printed = 0;
    int status = 0;
    // Reports are printed in the order of the files, each as soon as those before it are.
    const auto printReady = [&] {
        std::lock_guard lock(reportsMutex);
        for (; printed < count && reports[printed]; ++printed) {
            const FileReport& report = *reports[printed];
            if (!report.out.empty()) {
                std::fputs(report.out.c_str(), stdout);
            }
            if (!report.err.empty()) {
                std::fflush(stdout);
                std::fputs(report.err.c_str(), stderr);
            }
            status = std::max(status, report.status);
            reports[printed].reset();
        }
    };
    RunInParallel(
        count, line.jobs.value_or(1),
        [&](size_t i) {
            FileReport report = Describe(line.files[i], line, options);
            std::lock_guard lock(reportsMutex);
            reports[i] = std::move(report);
        },
        [] { return false; }, printReady, std::chrono::milliseconds(100));
    printReady();
    std::fflush(stdout);
    return status;
}

} // namespace PixmoraCli
