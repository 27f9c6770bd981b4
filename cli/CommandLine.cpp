#include "cli/CommandLine.h"

#include "cli/PngIo.h"
#include "kernel/KernelSettings.h"
#ifdef PIXMORA_HAVE_RENDER_SANDBOX
#include "siblings/pdf/render/Sandbox.h"
#endif

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>

#ifndef PIXMORA_VERSION
#define PIXMORA_VERSION "0.0.0"
#endif

namespace PixmoraCli {

using namespace Pixmora::Kernel;
using Pixmora::Kernel::Codecs::EPS_PREVIEW_SIZE_MAX;

namespace {

double PositiveNumber(std::string_view option, const std::string& text, double most) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (text.empty() || end != begin + text.size() || !std::isfinite(value) || value <= 0 ||
        value > most) {
        throw UsageError(std::string(option) + " needs a number above 0 and at most " +
                         std::to_string(static_cast<long long>(most)) + ", not \"" + text + "\"");
    }
    return value;
}

bool IsCodecName(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

} // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    std::vector<std::string> words;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
                throw UsageError("unknown option \"" + arg + "\"");
            }
            words.push_back(std::move(arg));
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (const size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const auto needValue = [&]() -> std::string {
            if (value) {
                return *value;
            }
            if (i + 1 >= argc) {
                throw UsageError(name + " needs a value");
            }
            return argv[++i];
        };
        const auto noValue = [&] {
            if (value) {
                throw UsageError(name + " takes no value");
            }
        };
        if (name == "--help") {
            noValue();
            line.help = true;
        } else if (name == "--version") {
            noValue();
            line.version = true;
        } else if (name == "--json") {
            noValue();
            line.json = true;
        } else if (name == "--use-preview") {
            noValue();
            line.usePreview = true;
        } else if (name == "--sync") {
            noValue();
            line.sync = true;
        } else if (name == "--no-render") {
            noValue();
            line.noRender = true;
        } else if (name == "--codec") {
            std::string codec = needValue();
            if (!IsCodecName(codec)) {
                throw UsageError("--codec needs a codec's short name such as EPS, not \"" + codec +
                                 "\"");
            }
            line.codec = std::move(codec);
        } else if (name == "--dpi") {
            line.dpi = PositiveNumber(name, needValue(), 100000);
        } else if (name == "--time-limit") {
            line.timeLimit = PositiveNumber(name, needValue(), 86400);
        } else if (name == "--color") {
            noValue();
            line.color = true;
        } else if (name == "--compress") {
            std::string method = needValue();
            if (method != "none" && method != "rle" && method != "flate") {
                throw UsageError("--compress needs none, rle or flate, not \"" + method + "\"");
            }
            line.compress = std::move(method);
        } else if (name == "--flate-level") {
            const double level = PositiveNumber(name, needValue(), 9);
            if (level != std::floor(level)) {
                throw UsageError("--flate-level needs a whole number from 1 to 9");
            }
            line.flateLevel = static_cast<uint32_t>(level);
        } else if (name == "--preview") {
            std::string kind = needValue();
            if (kind != "tiff") {
                throw UsageError("--preview needs tiff, not \"" + kind + "\"");
            }
            line.preview = std::move(kind);
        } else if (name == "--preview-size") {
            const double size = PositiveNumber(name, needValue(), EPS_PREVIEW_SIZE_MAX);
            if (size != std::floor(size)) {
                throw UsageError("--preview-size needs a whole number of pixels");
            }
            line.previewSize = static_cast<uint32_t>(size);
        } else {
            throw UsageError("unknown option \"" + name + "\"");
        }
    }
    if (line.help || line.version) {
        return line;
    }
    if (words.empty()) {
        throw UsageError("no command given");
    }
    line.command = words.front();
    line.files.assign(words.begin() + 1, words.end());
    if (line.flateLevel && line.compress != "flate") {
        throw UsageError("--flate-level belongs to --compress flate");
    }
    if (line.command == "info") {
        if (line.files.empty()) {
            throw UsageError("info needs at least one file");
        }
        if (line.sync) {
            throw UsageError("--sync belongs to convert");
        }
        if (AsksEpsOptions(line)) {
            throw UsageError("--color, --compress and --preview belong to convert");
        }
    } else if (line.command == "convert") {
        if (line.files.size() != 2) {
            throw UsageError("convert needs an input and an output file");
        }
        if (line.json) {
            throw UsageError("--json belongs to info");
        }
    } else {
        throw UsageError("unknown command \"" + line.command + "\"");
    }
    return line;
}

void ApplySettings(const CommandLine& line) {
    if (line.dpi) {
        KernelSettings::SetRenderDpi(*line.dpi);
    }
    if (line.timeLimit) {
        KernelSettings::SetRenderTimeLimitSeconds(*line.timeLimit);
    }
    if (line.noRender) {
        KernelSettings::SetRenderPostScript(false);
    }
}

FileOptions FileOptionsFor(const CommandLine& line) {
    FileOptions options;
    if (line.usePreview) {
        options.Flags |= LOAD_OPTION_USE_PREVIEW;
    }
    options.Codec = line.codec;
    return options;
}

bool AsksEpsOptions(const CommandLine& line) {
    return line.color || line.compress || line.flateLevel || line.preview || line.previewSize;
}

Codecs::SaveOptions SaveOptionsFor(const CommandLine& line) {
    Codecs::SaveOptions options;
    options.Color = line.color;
    if (line.compress == "rle") {
        options.Compression = Codecs::EpsCompression::RunLength;
    } else if (line.compress == "flate") {
        options.Compression = Codecs::EpsCompression::Flate;
    }
    if (line.flateLevel) {
        options.FlateLevel = static_cast<uint8_t>(*line.flateLevel);
    }
    if (line.dpi) {
        options.Dpi = *line.dpi;
    }
    if (line.preview || line.previewSize) {
        options.Preview = Codecs::EpsPreview::Tiff;
    }
    if (line.previewSize) {
        options.PreviewSize = *line.previewSize;
    }
    return options;
}

const char* UsageLine() {
    return "usage: pixmora-eps info FILE... [--json] [OPTIONS] | pixmora-eps convert IN OUT "
           "[OPTIONS] | pixmora-eps --help";
}

std::string HelpText() {
    return std::string(
               "Usage:\n"
               "  pixmora-eps info FILE... [--json] [--use-preview] [--codec NAME] [--dpi N]\n"
               "                           [--no-render]\n"
               "  pixmora-eps convert IN OUT [--use-preview] [--codec NAME] [--dpi N]\n"
               "                             [--time-limit SECONDS] [--no-render] [--sync]\n"
               "                             [--color] [--compress none|rle|flate]\n"
               "                             [--flate-level 1-9]\n"
               "                             [--preview tiff] [--preview-size N]\n"
               "  pixmora-eps --help | --version\n"
               "\n"
               "Commands:\n"
               "  info     Describe each FILE: the codec that read it, size, bits per pixel,\n"
               "           format code, pages, memory size and compression.\n"
               "  convert  Read IN and write it to OUT. OUT appears whole or not at all.\n"
               "\n"
               "Options:\n"
               "  --json               info: one JSON object per file, on its own line, with\n"
               "                       the keys file, result, codec, Format, Width, Height,\n"
               "                       BitsPerPixel, SizeMem, TotalPages and Compression.\n"
               "  --use-preview        Load a DOS EPS file through its TIFF or WMF preview.\n"
               "  --codec NAME         Ask only this codec (EPS, TIF, WMF, PDF). With convert, IN\n"
               "                       is then always read through the kernel's codecs.\n"
               "  --dpi N              Resolution for rendering PostScript (default 72). With an\n"
               "                       .eps OUT, also the output's: the picture is placed at N\n"
               "                       pixels per inch (bounding box and scale pixels x 72 / N\n"
               "                       points, %%HiResBoundingBox exact); without it, 96.\n"
               "  --time-limit SECONDS How long the PostScript renderer may run (default 30).\n"
               "  --no-render          Start no PostScript interpreter: vector PostScript fails\n"
               "                       with RESULT_RENDERER_DISABLED; raster EPS and TIFF and\n"
               "                       WMF previews still load. The same: PIXMORA_NO_RENDER=1.\n"
               "  --sync               convert: flush OUT to the disk (fsync) before it replaces\n"
               "                       the target, so that it survives a crash of the system.\n"
               "  --color              .eps OUT: keep the colour: RGB samples (false 3\n"
               "                       colorimage) for colour pictures, grey for grey ones,\n"
               "                       1-bit image for black and white; else 8-bit grey.\n"
               "  --compress METHOD    .eps OUT: none (hexadecimal, the default), rle\n"
               "                       (RunLengthDecode, LanguageLevel 2) or flate\n"
               "                       (FlateDecode with the PNG up predictor, LanguageLevel\n"
               "                       3); rle and flate are ASCII85 text, 7-bit clean.\n"
               "  --flate-level N      zlib's level for --compress flate, 1 (fastest) to 9\n"
               "                       (smallest); default 3.\n"
               "  --preview tiff       .eps OUT: a DOS EPS file: 30-byte header, the PostScript,\n"
               "                       and an LZW TIFF preview (8-bit grey or RGB).\n"
               "  --preview-size N     The preview's longest side (default 256, at most 4096;\n"
               "                       a smaller picture keeps its size); implies --preview.\n"
               "  --help, --version    Show this text, or the version.\n"
               "\n"
               "Input (convert): chosen by content, not by name: a PNG file, a PNM file (PBM,\n"
               "PGM, PPM plain or raw, or PAM; maxval up to 65535), or anything the kernel's\n"
               "codecs load (EPS, and TIFF, WMF and PostScript through the sibling codecs).\n"
               "\n"
               "Output (convert): chosen by OUT's extension:\n"
               "  .eps         raster EPS of 8-bit grey samples (the EPS codec); see --color,\n"
               "               --compress, --dpi and --preview for the others\n"
               "  .png         1-bit pictures as 1-bit PNG, grey as grey, other palettes and\n"
               "               24 bits as RGB, 32 bits as RGBA (zlib level ") +
           std::to_string(PNG_COMPRESSION_LEVEL) +
           ", Up filter)\n"
           "  .pbm         black and white; other pictures are cut at grey level 128\n"
           "  .pgm, .ppm   grey or colour, converted as needed\n"
           "  .pnm         the natural type: PBM, PGM, PPM, or PAM for 32 bits\n"
           "  .pam         PAM in the natural tuple type; 32 bits as four components\n"
           "  .tif, .tiff  through the TIF codec, when it offers saving\n"
           "A 32-bit EPS (a four-component colorimage) becomes PAM or RGBA PNG with the file's\n"
           "four components as they stand; they are not converted from CMYK.\n"
           "\n"
           "Exit status: 0 on success, 1 when a file is not recognised, 2 on any other error.\n";
}

std::string VersionText() {
    std::string text = std::string("pixmora-eps ") + PIXMORA_VERSION + "\n";
#ifdef PIXMORA_HAVE_RENDER_SANDBOX
    // What a PostScript renderer started by this build would run under here.
    text += "sandbox: " + Pixmora::Kernel::Codecs::Siblings::SandboxReport() + "\n";
#endif
    return text;
}

} // namespace PixmoraCli
