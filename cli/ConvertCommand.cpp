#include "cli/ConvertCommand.h"

#include "cli/AlphaFlatten.h"
#include "cli/AtomicOutput.h"
#include "cli/BitmapRows.h"
#include "cli/CliError.h"
#include "cli/ConvertReport.h"
#include "cli/FileBytes.h"
#include "cli/FileKinds.h"
#include "cli/MemoryInput.h"
#include "cli/Messages.h"
#include "cli/PdfOutput.h"
#include "cli/PngIo.h"
#include "cli/PnmIo.h"
#include "cli/RasterResolution.h"
#include "host/FileInfo.h"
#include "host/Results.h"
#include "kernel/Api.h"
#include "support/ColourBitmap.h"
#include "support/TemporaryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

namespace PixmoraCli {

using namespace Pixmora::Kernel;

namespace {

// What the name suggests the file is, for a message when its content says otherwise.
const char* NamedKind(const std::string& path) {
    const std::string extension = ExtensionOf(path);
    if (extension == "png") {
        return "PNG";
    }
    if (extension == "pbm" || extension == "pgm" || extension == "ppm" || extension == "pnm" ||
        extension == "pam") {
        return "PNM";
    }
    return nullptr;
}

// What the codec said of the loaded picture beyond the bitmap.
struct LoadedFacts {
    int32_t colorSpace = COLOR_SPACE_UNKNOWN;
    double xDpi = 0;
    double yDpi = 0;
};

LoadedFacts FactsOf(const FILEINFO& info) {
    return {DescribedColorSpace(info), info.XResolution, info.YResolution};
}

LoadedFacts LoadInput(const std::string& path, const CommandLine& line, BitmapHandle& bitmap,
                      std::string& codec) {
    if (LoadsFromMemory(path, line)) {
        FILEINFO info;
        LoadFromMemory(path, line, bitmap, &codec, &info);
        return FactsOf(info);
    }
    // A named codec means the kernel's codecs read the file, whatever it looks like.
    const InputKind kind = line.codec ? InputKind::Kernel : SniffInput(path);
    if (kind == InputKind::Png) {
        codec = "PNG";
        ReadPng(path, bitmap);
        return {};
    }
    if (kind == InputKind::Pnm) {
        codec = "PNM";
        ReadPnm(path, bitmap);
        return {};
    }
    FILEINFO info;
    const int32_t result = Pxm_LoadFile(path, bitmap, info, FileOptionsFor(line), &codec);
    if (result < RESULT_SUCCESS) {
        std::string what = ResultPhrase(result, info.NativeDecline);
        if (const char* named = NamedKind(path); named != nullptr && !line.codec) {
            what += std::string(" (the name says ") + named + ", the content does not)";
        } else if (!codec.empty() && result != RESULT_NOT_RECOGNISED) {
            what = "the " + codec + " codec cannot load it: " + what;
        }
        throw CliError(result, path, what);
    }
    if (!BitmapRows::Usable(bitmap)) {
        throw CliError(RESULT_FORMAT, path, "the codec delivered no usable image");
    }
    AddRasterResolution(path, info);
    return FactsOf(info);
}

std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// SOURCE_DATE_EPOCH (whole seconds since 1970) where it is set, so that two runs give the same
// file; else now.
int64_t CreationTime() {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch != nullptr && *epoch != '\0' && std::strlen(epoch) <= 18 &&
        std::strspn(epoch, "0123456789") == std::strlen(epoch)) {
        return std::strtoll(epoch, nullptr, 10);
    }
    return static_cast<int64_t>(std::time(nullptr));
}

// A CMYK bitmap becomes the RGB picture it shows, for every output that holds RGB.
void CmykToRgb(BitmapHandle& bitmap, const std::string& path) {
    const int32_t r = Codecs::CmykBitmapToRgb(bitmap, Codecs::SettingsProfiles());
    if (r != RESULT_SUCCESS) {
        throw CliError(r, path, "cannot convert its CMYK picture to RGB");
    }
}

void SaveThroughKernel(AtomicOutput& output, BitmapHandle& bitmap, const char* codec, int32_t bits,
                       const Codecs::SaveOptions& options = {}) {
    const int32_t result = Pxm_SaveFile(output.TemporaryPath(), bitmap, codec, bits, options);
    if (result < RESULT_SUCCESS) {
        throw CliError(result, output.Target(),
                       std::string("cannot save as ") + codec + ": " + ResultPhrase(result));
    }
}

// The kernel's file stream writes out its last buffer when the codec closes it, and a failure
// there (a full disk) reaches no one. So a saved file is checked before it replaces the target:
// a raster EPS must end with its last line, and a TIFF must still be described by its codec.
void VerifySaved(const AtomicOutput& output, OutputKind kind) {
    const std::string& path = output.TemporaryPath();
    bool whole = false;
    if (kind == OutputKind::Eps) {
        // The default file ends with showpage, the options file with %%EOF after it.
        static constexpr char LAST_LINE[] = "showpage\r\n";
        static constexpr char DSC_END[] = "showpage\r\n%%EOF\r\n";
        constexpr size_t length = sizeof LAST_LINE - 1;
        constexpr size_t dscLength = sizeof DSC_END - 1;
        char tail[dscLength] = {};
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            off_t size = lseek(fd, 0, SEEK_END);
            // A DOS EPS file: its PostScript section must end so, and the preview the file.
            unsigned char header[30] = {};
            if (pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
                header[0] == 0xC5 && header[1] == 0xD0 && header[2] == 0xD3 && header[3] == 0xC6) {
                const auto u32 = [&header](int at) {
                    return static_cast<off_t>(header[at] | header[at + 1] << 8 |
                                              header[at + 2] << 16 |
                                              static_cast<uint32_t>(header[at + 3]) << 24);
                };
                const bool previewEnds = u32(20) + u32(24) == size;
                size = previewEnds ? u32(4) + u32(8) : 0;
            }
            const auto endsWith = [&](const char* text, size_t n) {
                return size >= static_cast<off_t>(n) &&
                       pread(fd, tail, n, size - static_cast<off_t>(n)) ==
                           static_cast<ssize_t>(n) &&
                       std::memcmp(tail, text, n) == 0;
            };
            whole = endsWith(LAST_LINE, length) || endsWith(DSC_END, dscLength);
            close(fd);
        }
    } else {
        FILEINFO info;
        FileOptions options;
        options.Codec = "TIF";
        whole = Pxm_FileInfo(path, info, options) >= RESULT_SUCCESS;
    }
    if (!whole) {
        throw CliError(RESULT_FILE_WRITE, output.Target(), "the file was not written in full");
    }
}

void RequirePixels(const BitmapRows& rows, const std::string& out) {
    if (rows.Width() == 0 || rows.Height() == 0) {
        throw CliError(RESULT_FORMAT, out,
                       "the image has no pixels, which this format cannot hold");
    }
}

} // namespace

int RunConvert(const CommandLine& line) {
    const std::string& in = line.files[0];
    const std::string& out = line.files[1];
    const bool toStream = IsStandardStream(out);
    if (toStream && !line.to) {
        throw UsageError("an output of \"-\" (standard output) needs --to TYPE");
    }
    const std::optional<OutputKind> kind = OutputKindFor(toStream ? "x." + *line.to : out);
    if (!kind) {
        throw UsageError("cannot tell the output type of \"" + DisplayName(out) +
                         "\"; use .eps, .png, .pbm, .pgm, .ppm, .pnm, .pam, .tif, .tiff or .pdf");
    }
    if (AsksEpsOptions(line) && *kind != OutputKind::Eps) {
        throw UsageError("--color, --compress and --preview need an .eps output");
    }
    if (line.json) {
        ConvertReport report;
        report.input = in;
        report.output = out;
        const auto start = std::chrono::steady_clock::now();
        int status = 0;
        try {
            ConvertFile(in, out, *kind, line, &report.codec);
            report.result = RESULT_SUCCESS;
        } catch (const CliError& e) {
            report.result = e.Result();
            report.message = e.what();
            status = ExitStatusFor(e.Result()) == 0 ? 2 : ExitStatusFor(e.Result());
        }
        report.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s\n", ConvertJson(report).c_str());
        return status;
    }
    if (!toStream) {
        ConvertFile(in, out, *kind, line);
        return 0;
    }
    // Written as a file would be (the kernel's codecs write by name, and a saved file is checked
    // whole), then copied out.
    Codecs::TemporaryFile file("pixmora-out");
    if (!file.Created()) {
        throw CliError(RESULT_FILE_CREATE, "standard output", "cannot make a temporary file");
    }
    ConvertFile(in, file.Path(), *kind, line);
    WriteFileBytes(out, ReadFileBytes(file.Path()), false);
    return 0;
}

void ConvertFile(const std::string& in, const std::string& out, OutputKind outputKind,
                 const CommandLine& line, std::string* codecUsed) {
    const std::optional<OutputKind> kind = outputKind;
    std::string unused;
    std::string& codec = codecUsed != nullptr ? *codecUsed : unused;
    if (*kind == OutputKind::Pdf) {
        WriteFileBytes(out, PdfOfInput(in, line, codec), line.sync);
        return;
    }
    BitmapHandle bitmap;
    const LoadedFacts facts = LoadInput(in, line, bitmap, codec);
    const int32_t space = facts.colorSpace;
    // A CMYK picture written as CMYK keeps its samples; every other output gets its RGB.
    const bool ownCmyk = Codecs::HoldsCmyk(bitmap, space) && *kind == OutputKind::Eps && line.cmyk;
    if (Codecs::HoldsCmyk(bitmap, space) && !ownCmyk) {
        CmykToRgb(bitmap, in);
    }
    // RGBA: kept as the EPS file's mask where asked, else onto the asked background; without
    // either the EPS writer says it drops the alpha.
    const bool alphaMask = bitmap.BitsPerPixel == 32 && !Codecs::HoldsCmyk(bitmap, space) &&
                           *kind == OutputKind::Eps && line.alphaMask;
    if (bitmap.BitsPerPixel == 32 && !Codecs::HoldsCmyk(bitmap, space) && !alphaMask) {
        if (line.background) {
            FlattenAlpha(bitmap, *line.background, in);
        } else if (*kind == OutputKind::Eps) {
            std::fputs((std::string(PROGRAM_NAME) + ": " + DisplayName(in) +
                        ": warning: the alpha channel was dropped (--background COLOR flattens "
                        "it)\n")
                           .c_str(),
                       stderr);
        }
    }
    const BitmapRows rows(bitmap);

    // The kernel's codecs open the file by name; the command's own writers write to a stream.
    const bool byName = *kind == OutputKind::Eps || *kind == OutputKind::Tif;
    AtomicOutput output(out, byName ? AtomicOutput::Access::ByName : AtomicOutput::Access::Stream);
    switch (*kind) {
    case OutputKind::Eps: {
        Codecs::SaveOptions options = SaveOptionsFor(line);
        options.CmykBitmap = ownCmyk;
        options.AlphaMask = alphaMask;
        options.Title = BaseNameOf(out);
        options.CreationTime = CreationTime();
        SaveThroughKernel(output, bitmap, "EPS", 8, options);
    }
        VerifySaved(output, *kind);
        break;
    case OutputKind::Tif:
        SaveThroughKernel(output, bitmap, "TIF", bitmap.BitsPerPixel);
        VerifySaved(output, *kind);
        break;
    case OutputKind::Png:
        RequirePixels(rows, out);
        WritePng(output.Stream(), rows, out, facts.xDpi, facts.yDpi);
        break;
    default: {
        RequirePixels(rows, out);
        PnmType type = PnmType::Pam;
        switch (*kind) {
        case OutputKind::Pbm:
            type = PnmType::Pbm;
            break;
        case OutputKind::Pgm:
            type = PnmType::Pgm;
            break;
        case OutputKind::Ppm:
            type = PnmType::Ppm;
            break;
        case OutputKind::Pnm:
            type = NaturalPnmType(rows);
            break;
        default:
            break;
        }
        std::FILE* stream = output.Stream();
        output.Reserve(PnmFileSize(rows, type));
        WritePnm(stream, rows, type, out);
        break;
    }
    }
    output.Commit(line.sync);
}

} // namespace PixmoraCli
