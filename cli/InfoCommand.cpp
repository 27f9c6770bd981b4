/*
 * Describes each named file, as a text line or a JSON object, and returns the highest status met.
 * Describe tries the command's own PNG and PNM readers first, then the kernel, and puts the
 * finished text in a FileReport. Each report goes into its file's slot, and printReady empties the
 * slots from the front, so output keeps the order of the command line however the work is
 * scheduled. The slots, the print position and the overall status change under one mutex.
 */
#include "cli/InfoCommand.h"

#include "cli/CliError.h"
#include "cli/EpsFacts.h"
#include "cli/FileKinds.h"
#include "cli/JsonWriter.h"
#include "cli/Messages.h"
#include "cli/ParallelRun.h"
#include "cli/PngIo.h"
#include "cli/PnmIo.h"
#include "cli/RasterResolution.h"
#include "host/FileInfo.h"
#include "host/FormatCodes.h"
#include "host/Results.h"
#include "kernel/Api.h"
#include "kernel/ResultNames.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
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
    // The two decimals are always there, so stripping stops at the point at the latest: "300.00"
    // becomes "300." and then "300", never "3".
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
    // Colour space, compression and resolution are left out when unknown; a resolution needs both
    // axes above zero.
    if (const std::string space = ColorSpaceName(DescribedColorSpace(info)); !space.empty()) {
        line += ", colour space " + space;
    }
    if (info.XResolution > 0 && info.YResolution > 0) {
        line += ", " + Dpi(info.XResolution) + " x " + Dpi(info.YResolution) + " dpi";
    }
    return line;
}

// Gives ready JSON text, so callers must add it with AddRaw; as a string it would be quoted. A
// missing box becomes null, which keeps the key present.
std::string BoxJson(const std::optional<Codecs::Container::PointBox>& box) {
    if (!box) {
        return "null";
    }
    const auto number = [](double v) { return DecimalText(v, 4); };
    return "[" + number(box->llx) + "," + number(box->lly) + "," + number(box->urx) + "," +
           number(box->ury) + "]";
}

// One object: the description's fields under snake_case keys (and, for one release, under the
// names of FILEINFO's fields, which scripts of the earlier release read), then what the file's
// head tells, and for a failure its result's name, message and the system's error.
std::string JsonLine(const std::string& file, std::optional<int32_t> result,
                     const std::string& codec, const FILEINFO& info, const std::string& failure) {
    JsonObject object;
    object.AddString("file", file);
    if (result) {
        object.AddNumber("result", *result);
    } else {
        // No result means that a codec threw; null keeps this apart from every real code.
        object.AddStringOrNull("result", std::nullopt);
    }
    object.AddStringOrNull("codec", codec.empty() ? std::nullopt : std::optional(codec));
    struct Field {
        const char* oldKey;
        const char* key;
        int32_t FILEINFO::*member;
    };
    // Pointers to members let one table serve both key sets, so a field added here appears under
    // its old and its new name.
    static constexpr Field FIELDS[] = {
        {"Format", "format", &FILEINFO::Format},
        {"Width", "width", &FILEINFO::Width},
        {"Height", "height", &FILEINFO::Height},
        {"BitsPerPixel", "bits_per_pixel", &FILEINFO::BitsPerPixel},
        {"SizeMem", "size_mem", &FILEINFO::SizeMem},
        {"TotalPages", "total_pages", &FILEINFO::TotalPages},
    };
    // The first pass writes the old names and the second the new ones, with result_name between
    // them. The values are the same in both.
    for (const bool old : {true, false}) {
        if (!old) {
            object.AddString("result_name", result ? ResultName(*result) : "");
        }
        for (const Field& field : FIELDS) {
            object.AddNumber(old ? field.oldKey : field.key, info.*field.member);
        }
        object.AddString(old ? "Compression" : "compression", info.Compression);
    }
    const std::string space = ColorSpaceName(DescribedColorSpace(info));
    object.AddStringOrNull("color_space",
                           space.empty() ? std::nullopt : std::optional<std::string>(space));
    if (info.XResolution > 0 && info.YResolution > 0) {
        object.AddRaw("dpi", "[" + Dpi(info.XResolution) + "," + Dpi(info.YResolution) + "]");
    }
    if (!info.NativeDecline.empty()) {
        object.AddString("native_decline", info.NativeDecline);
    }
    // RESULT_NOT_RECOGNISED is named separately, so it gets a message whether or not it lies below
    // RESULT_SUCCESS.
    if (!result || *result < RESULT_SUCCESS || *result == RESULT_NOT_RECOGNISED) {
        object.AddString("message", result ? ResultPhrase(*result) : failure);
        if (result && (*result == RESULT_FILE_OPEN || *result == RESULT_FILE_READ)) {
            // What the system says of the file now.
            const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
            // errno is taken at once, before another call can change it. If the file opens this
            // time, system_error is null.
            const int error = fd < 0 ? errno : 0;
            if (fd >= 0) {
                close(fd);
            }
            object.AddStringOrNull("system_error",
                                   error != 0 ? std::optional<std::string>(std::strerror(error))
                                              : std::nullopt);
        }
    }
    // Runs whatever the result was, so an EPS file that the kernel failed to describe still shows
    // its boxes and previews. For other files no key is added.
    const EpsFacts facts = ReadEpsFacts(file);
    if (facts.eps) {
        object.AddBool("dos_eps", facts.dos)
            .AddRaw("bounding_box", BoxJson(facts.box))
            .AddRaw("hires_bounding_box", BoxJson(facts.hiresBox));
        JsonObject dsc;
        for (const auto& [name, value] : facts.dsc) {
            std::string key;
            for (const char c : name) {
                // An underscore goes before each capital except the first: "CreationDate" becomes
                // "creation_date", and "For" becomes "for".
                if (std::isupper(static_cast<unsigned char>(c)) && !key.empty()) {
                    key += '_';
                }
                key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            dsc.AddString(key, value);
        }
        object.AddRaw("dsc", dsc.Text());
        std::vector<std::string> previews;
        for (const EpsPreviewFact& preview : facts.previews) {
            JsonObject item;
            item.AddString("kind", preview.kind)
                .AddNumber("length", static_cast<int64_t>(preview.length));
            // Only EPSI previews carry dimensions; for "tiff" and "wmf" ReadEpsFacts fills in just
            // the length, and zeros would look like real sizes.
            if (preview.kind == "epsi") {
                item.AddNumber("width", preview.width)
                    .AddNumber("height", preview.height)
                    .AddNumber("depth", preview.depth);
            }
            previews.push_back(item.Text());
        }
        object.AddRaw("previews", JsonArray(previews));
    }
    return object.Text();
}

// Holds the whole outcome for one file, because it may be finished long before its turn to be
// printed.
struct FileReport {
    int status = 0;
    std::string out; // for standard output, line breaks included
    std::string err; // for standard error
};

// PNG and PNM files, which the command reads itself, are described by its own readers under
// codec names of their own; everything else by the kernel's codecs.
std::optional<int32_t> DescribeOwn(const std::string& file, const CommandLine& line, FILEINFO& info,
                                   std::string& codec) {
    // A codec named on the command line passes over the own readers, even for a PNG or PNM file.
    // An empty return tells Describe to ask the kernel.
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
    // Set before the file is read, so that a failure still reports which reader was at work.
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
        // Only the code is kept; the exception's text is dropped, and the message is later built
        // from ResultPhrase.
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
        // bad_alloc must be caught before std::exception, its base class, or running out of memory
        // would lose its result code.
        result = RESULT_NO_MEMORY;
    } catch (const std::exception& e) {
        // A codec raised an error instead of answering: there is no result code to show.
        failure = e.what();
    }
    // Without a result the status is 2 and `failure` holds the text to show.
    report.status = result ? ExitStatusFor(*result) : 2;
    // With JSON each file gets its line on standard output, failures included; an exception is
    // also told on standard error. Without JSON a file yields either a description or an error
    // message.
    if (line.json) {
        report.out = JsonLine(file, result, codec, info, failure) + "\n";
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
    // A slot stays empty until its file is described, which is how printReady knows where to stop.
    std::vector<std::optional<FileReport>> reports(count);
    std::mutex reportsMutex;
    size_t printed = 0;
    int status = 0;
    // Reports are printed in the order of the files, each as soon as those before it are.
    const auto printReady = [&] {
        std::lock_guard lock(reportsMutex);
        // Stops at the first empty slot. With three files finishing in the order 3, 1, 2, the
        // first call prints nothing, the next prints file 1, and the last prints files 2 and 3.
        for (; printed < count && reports[printed]; ++printed) {
            const FileReport& report = *reports[printed];
            if (!report.out.empty()) {
                std::fputs(report.out.c_str(), stdout);
            }
            if (!report.err.empty()) {
                // stdout is flushed first so that, when both streams go to one terminal, the error
                // appears after the lines printed before it.
                std::fflush(stdout);
                std::fputs(report.err.c_str(), stderr);
            }
            status = std::max(status, report.status);
            // Frees the text once it is printed; `printed` moves past this slot, so it is not
            // looked at again.
            reports[printed].reset();
        }
    };
    RunInParallel(
        count, line.jobs.value_or(1),
        [&](size_t i) {
            // Describe runs before the lock is taken, so slow files do not hold up one another or
            // the printing.
            FileReport report = Describe(line.files[i], line, options);
            std::lock_guard lock(reportsMutex);
            reports[i] = std::move(report);
        },
        [] { return false; }, printReady, std::chrono::milliseconds(100));
    // Prints reports stored since the last call made during the run; with none left it does
    // nothing. It must come before `status` is returned, as only printing a report counts its
    // status.
    printReady();
    std::fflush(stdout);
    return status;
}

} // namespace PixmoraCli
