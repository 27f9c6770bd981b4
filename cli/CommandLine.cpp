/*
 * Turns the program's arguments into a CommandLine, refuses combinations that do not fit, and
 * translates the result into the option structures for loading and saving. ParseCommandLine works
 * in two passes: a loop that checks each option's own value, then rules between options and for
 * each command, which need the complete line and so allow options in any order. Both report a
 * mistake by throwing UsageError. CallOptionsFor, FileOptionsFor and SaveOptionsFor rely on the
 * ranges checked there and test nothing again. ApplyColourProfiles differs from them in changing
 * shared kernel settings rather than returning a value.
 */
#include "cli/CommandLine.h"

#include "cli/AlphaFlatten.h"

#include "support/ColourTransform.h"

#include "cli/BatchOptions.h"
#include "cli/PngIo.h"
#include "kernel/CodecDirectory.h"
#include "kernel/KernelSettings.h"
#ifdef PIXMORA_HAVE_RENDER_SANDBOX
#include "siblings/pdf/render/RendererProcess.h"
#include "siblings/pdf/render/Sandbox.h"
#endif

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>

#ifndef PIXMORA_VERSION
// Stands in when the build defines no version; VersionText prints it.
#define PIXMORA_VERSION "0.0.0"
#endif

namespace PixmoraCli {

using namespace Pixmora::Kernel;
using Pixmora::Kernel::Codecs::EPS_PREVIEW_SIZE_MAX;

namespace {

// Returns a finite number above 0 and at most `most`, or throws. Callers that need a whole number
// compare the result with its floor themselves, which also rejects 0.5, since its floor is 0.
double PositiveNumber(std::string_view option, const std::string& text, double most) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // strtod stops at the first character it cannot use, so the end must lie behind the last one:
    // "72dpi" is refused, "1e2" is 100. An overflow yields infinity and fails the isfinite test,
    // as does "nan".
    if (text.empty() || end != begin + text.size() || !std::isfinite(value) || value <= 0 ||
        value > most) {
        // The cast drops the decimals that std::to_string would print for a double: 9 and not
        // 9.000000.
        throw UsageError(std::string(option) + " needs a number above 0 and at most " +
                         std::to_string(static_cast<long long>(most)) + ", not \"" + text + "\"");
    }
    return value;
}

// "WxH": two whole numbers from 1 to `most`.
std::pair<uint32_t, uint32_t> PageSize(const std::string& text, uint32_t most) {
    // Reads digits only, so signs, blanks and decimal points are refused. At most 10 digits keep
    // `n` below 10^10, far from overflowing 64 bits. The narrowed `value` counts only when the
    // function returns true, after the range test on `n`.
    const auto number = [&](std::string_view part, uint32_t& value) {
        if (part.empty() || part.size() > 10) {
            return false;
        }
        uint64_t n = 0;
        for (const char c : part) {
            if (c < '0' || c > '9') {
                return false;
            }
            n = n * 10 + static_cast<uint64_t>(c - '0');
        }
        value = static_cast<uint32_t>(n);
        return n >= 1 && n <= most;
    };
    // Splits at the first x: "640x480" gives 640 and 480. In "640x480x2" the second part is
    // "480x2", whose x is no digit, so the whole text is refused.
    const size_t x = text.find_first_of("xX");
    std::pair<uint32_t, uint32_t> size;
    if (x == std::string::npos || !number(std::string_view(text).substr(0, x), size.first) ||
        !number(std::string_view(text).substr(x + 1), size.second)) {
        throw UsageError("--size needs WIDTHxHEIGHT in pixels, each from 1 to " +
                         std::to_string(most) + ", not \"" + text + "\"");
    }
    return size;
}

// Accepts a non-empty run of letters and digits. Whether a codec of that name exists is not asked
// here.
bool IsCodecName(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        // The cast is needed because isalnum is undefined for a negative char other than EOF,
        // which a byte above 127 can be.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// The options that take no value and set one switch.
bool CommandLine::*FlagNamed(const std::string& name) {
    // Each entry pairs a name with a pointer to the member it sets, so a new plain switch needs a
    // field and one line here. The null pointer returned for other names lets the parser try its
    // options with values next.
    static const std::pair<const char*, bool CommandLine::*> flags[] = {
        {"--help", &CommandLine::help},     {"--version", &CommandLine::version},
        {"--json", &CommandLine::json},     {"--use-preview", &CommandLine::usePreview},
        {"--sync", &CommandLine::sync},     {"--no-render", &CommandLine::noRender},
        {"--alpha", &CommandLine::alpha},   {"--color", &CommandLine::color},
        {"--cmyk", &CommandLine::cmyk},     {"--fix", &CommandLine::fix},
        {"--binary", &CommandLine::binary},
    };
    for (const auto& [flagName, member] : flags) {
        if (name == flagName) {
            return member;
        }
    }
    return nullptr;
}

} // namespace

// Throws UsageError for the first mistake it meets. Words that are no options are collected in
// order, the first becoming the command and the rest its files.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    std::vector<std::string> words;
    bool optionsEnded = false;
    // argv[0] is the program's name. The index also moves inside the loop, when an option takes
    // the following word as its value.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!optionsEnded) {
            // Short names become long ones first, so the code below compares only long names.
            // After "--" nothing is translated: a file may then be called "-o".
            arg = LongOptionFor(arg);
        }
        // A lone "-" is shorter than two characters and so counts as a file word, standing for
        // standard input or output. Another word with a single dash that LongOptionFor did not
        // translate is a mistake, not a file.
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
        // "--dpi=300" splits into "--dpi" and "300". Only the first equals sign counts, so a value
        // such as a path may contain more of them.
        if (const size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        // Takes the text after the equals sign or else the next word, whatever it looks like:
        // "--dpi --json" reads "--json" as the number, which PositiveNumber refuses. Taking a word
        // moves `i`, so an option must call this once only. ParseBatchOption receives it as a
        // callback and advances the same loop.
        const auto needValue = [&]() -> std::string {
            if (value) {
                return *value;
            }
            if (i + 1 >= argc) {
                throw UsageError(name + " needs a value");
            }
            return argv[++i];
        };
        // A switch written with a value, such as "--json=yes", is an error rather than being
        // quietly accepted. ParseBatchOption gets this callback too, for its own switches.
        const auto noValue = [&] {
            if (value) {
                throw UsageError(name + " takes no value");
            }
        };
        // Has to come before FlagNamed, which also knows --alpha. Only the exact word is taken, so
        // in "--alpha in.eps" the file stays a file. "--alpha=other" falls through to the switch,
        // where noValue refuses it.
        if (name == "--alpha" &&
            (value ? *value == "mask" : i + 1 < argc && std::string(argv[i + 1]) == "mask")) {
            // "--alpha mask" (or --alpha=mask); a plain --alpha takes no value.
            i += value ? 0 : 1;
            // The mask form sets the plain switch as well, so CallOptionsFor requests alpha from
            // the renderer in both cases.
            line.alpha = line.alphaMask = true;
        } else if (bool CommandLine::*flag = FlagNamed(name)) {
            noValue();
            line.*flag = true;
        } else if (name == "--codec") {
            std::string codec = needValue();
            if (!IsCodecName(codec)) {
                throw UsageError("--codec needs a codec's short name such as EPS, not \"" + codec +
                                 "\"");
            }
            line.codec = std::move(codec);
        } else if (name == "--dpi") {
            line.dpi = PositiveNumber(name, needValue(), 100000);
        } else if (name == "--size") {
            // The two forms fill different fields, previewLongest or size, so the checks after the
            // loop can tell which one was given and whether the command takes it.
            const std::string text = needValue();
            // preview add takes one number, the render option WxH.
            if (text.find_first_of("xX") == std::string::npos) {
                const double longest = PositiveNumber(name, text, EPS_PREVIEW_SIZE_MAX);
                // A value that passes is whole and at least 1, so the cast below loses nothing.
                if (longest != std::floor(longest)) {
                    throw UsageError("--size needs a whole number of pixels");
                }
                line.previewLongest = static_cast<uint32_t>(longest);
            } else {
                line.size = PageSize(text, 1000000);
            }
        } else if (name == "--depth") {
            const std::string depth = needValue();
            if (depth != "1" && depth != "8") {
                throw UsageError("--depth needs 1 or 8, not \"" + depth + "\"");
            }
            // Only the two texts get this far, so whatever is not "1" is 8.
            line.previewDepth = depth == "1" ? 1 : 8;
        } else if (name == "--format") {
            std::string format = needValue();
            if (format != "tiff" && format != "tiff4" && format != "wmf" && format != "epsi") {
                throw UsageError("--format needs tiff, tiff4, wmf or epsi, not \"" + format + "\"");
            }
            line.previewFormat = std::move(format);
        } else if (name == "--scale") {
            line.scale = PositiveNumber(name, needValue(), 1000);
        } else if (name == "--antialias") {
            const std::string level = needValue();
            if (level != "1" && level != "2" && level != "4") {
                throw UsageError("--antialias needs 1, 2 or 4, not \"" + level + "\"");
            }
            // The level is one of three single digits, so subtracting '0' gives its number: '4'
            // becomes 4.
            line.antialias = static_cast<uint32_t>(level[0] - '0');
        } else if (name == "--page-box") {
            const std::string box = needValue();
            if (box != "bbox" && box != "hires" && box != "tight") {
                throw UsageError("--page-box needs bbox, hires or tight, not \"" + box + "\"");
            }
            // Two fields hold the three choices. "tight" leaves integerBox as it was, while bbox
            // and hires set it to true and false. With no --page-box at all it keeps its initial
            // state, which CallOptionsFor passes on unchanged.
            line.tightBox = box == "tight";
            if (!line.tightBox) {
                line.integerBox = box == "bbox";
            }
        } else if (name == "--time-limit") {
            line.timeLimit = PositiveNumber(name, needValue(), 86400);
        } else if (name == "--background") {
            const std::string colour = needValue();
            // ParseColour returns an empty value for text it does not know; testing it here
            // reports a bad colour before any file is read.
            line.background = ParseColour(colour);
            if (!line.background) {
                throw UsageError("--background needs white, black or #RRGGBB, not \"" + colour +
                                 "\"");
            }
        } else if (name == "--cmyk-profile") {
            line.cmykProfile = needValue();
        } else if (name == "--rgb-profile") {
            line.rgbProfile = needValue();
        } else if (ParseBatchOption(name, needValue, noValue, line)) {
        } else if (name == "--compress") {
            std::string method = needValue();
            if (method != "none" && method != "rle" && method != "flate" && method != "dct") {
                throw UsageError("--compress needs none, rle, flate or dct, not \"" + method +
                                 "\"");
            }
            line.compress = std::move(method);
        } else if (name == "--flate-level") {
            // The lower bound of PositiveNumber is exclusive, so level 0 is refused along with
            // negative ones; the floor test then leaves 1 to 9.
            const double level = PositiveNumber(name, needValue(), 9);
            if (level != std::floor(level)) {
                throw UsageError("--flate-level needs a whole number from 1 to 9");
            }
            line.flateLevel = static_cast<uint32_t>(level);
        } else if (name == "--quality") {
            // With the floor test this leaves the whole numbers 1 to 100, which SaveOptionsFor
            // relies on when it narrows the value to 8 bits.
            const double quality = PositiveNumber(name, needValue(), 100);
            if (quality != std::floor(quality)) {
                throw UsageError("--quality needs a whole number from 1 to 100");
            }
            line.quality = static_cast<uint32_t>(quality);
        } else if (name == "--preview") {
            std::string kind = needValue();
            if (kind != "tiff") {
                throw UsageError("--preview needs tiff, not \"" + kind + "\"");
            }
            line.preview = std::move(kind);
        } else if (name == "--preview-size") {
            // Shares its limit with the one-number form of --size, as both describe the longer
            // side of a preview.
            const double size = PositiveNumber(name, needValue(), EPS_PREVIEW_SIZE_MAX);
            if (size != std::floor(size)) {
                throw UsageError("--preview-size needs a whole number of pixels");
            }
            line.previewSize = static_cast<uint32_t>(size);
        } else {
            throw UsageError("unknown option \"" + name + "\"");
        }
    }
    // Leaves before the checks below, so --help needs no command and is not refused for a
    // combination. A bad option or value elsewhere on the line has already thrown in the loop.
    if (line.help || line.version) {
        return line;
    }
    // Concerns the WxH form only; the one-number form is checked against --dpi under preview.
    if (line.size && (line.scale || line.dpi)) {
        throw UsageError("--size sets the page's size: give it without --dpi and --scale");
    }
    if (words.empty()) {
        throw UsageError("no command given");
    }
    // The command is the first word that is not an option, so options may stand before it: "--json
    // info a.eps" has the command info and one file.
    line.command = words.front();
    line.files.assign(words.begin() + 1, words.end());
    // An absent --compress is unequal to each method, so this and the next two checks also refuse
    // the option when no method was given. --compress may come later on the line, which is why the
    // test waits until here.
    if (line.flateLevel && line.compress != "flate") {
        throw UsageError("--flate-level belongs to --compress flate");
    }
    if (line.quality && line.compress != "dct") {
        throw UsageError("--quality belongs to --compress dct");
    }
    if (line.binary && line.compress != "dct") {
        throw UsageError("--binary belongs to --compress dct");
    }
    // Without --compress the mask is accepted, as only dct is excluded. When both conflicts are
    // present, the message names the background.
    if (line.alphaMask && (line.compress == "dct" || line.background)) {
        throw UsageError(line.background ? "--alpha mask and --background exclude each other"
                                         : "--alpha mask needs --compress none, rle or flate "
                                           "(JPEG data holds no mask)");
    }
    if (line.command == "info") {
        if (line.files.empty()) {
            throw UsageError("info needs at least one file");
        }
        if (line.sync) {
            throw UsageError("--sync belongs to convert");
        }
        if (line.antialias) {
            throw UsageError("--antialias belongs to convert");
        }
        // Also covers --binary indirectly: it has already been refused above unless --compress dct
        // is there, and AsksEpsOptions sees that.
        if (AsksEpsOptions(line)) {
            throw UsageError("--color, --compress and --preview belong to convert");
        }
    } else if (line.command == "convert") {
        // With -o the files are all inputs and their number is not tested here; that is left to
        // CheckBatchOptions at the end.
        if (!line.outputDir && line.files.size() != 2) {
            throw UsageError("convert needs an input and an output file");
        }
        // files[1] exists at this point because the check above demands exactly two files when
        // there is no -o. JSON on standard output would mix with the picture's bytes.
        if (line.json && !line.outputDir && line.files[1] == "-") {
            throw UsageError("--json needs an output file: standard output holds the picture");
        }
    } else if (line.command == "sections") {
        if (line.files.size() != 1) {
            throw UsageError("sections needs one file");
        }
    } else if (line.command == "preview") {
        // The action is the first of the files: "preview add in.eps out.eps" leaves "add",
        // "in.eps" and "out.eps", hence the count of three below. The emptiness test keeps
        // files[0] from being read when nothing follows the command.
        const bool add = !line.files.empty() && line.files[0] == "add";
        if (line.files.empty() ||
            (!add && line.files[0] != "extract" && line.files[0] != "remove")) {
            throw UsageError("preview needs add, extract or remove");
        }
        if (line.files.size() != 3) {
            throw UsageError("preview " + line.files[0] + " needs an input and an output file");
        }
        // extract and remove take the preview or the PostScript as stored, so options that shape a
        // new preview have no meaning for them.
        if (!add && (line.previewFormat || line.previewLongest || line.dpi)) {
            throw UsageError("--format, --size and --dpi belong to preview add");
        }
        // An absent --format differs from "epsi" too, so --depth always needs the format spelled
        // out.
        if (line.previewDepth && line.previewFormat != "epsi") {
            throw UsageError("--depth belongs to preview add --format epsi");
        }
        // Both would set the preview's pixel size, so only one may be given. The earlier check
        // between --size and --dpi does not see this form.
        if (line.previewLongest && line.dpi) {
            throw UsageError("--size sets the preview's size: give it without --dpi");
        }
        // Here `size` is set only by the WxH form, which belongs to rendering and not to previews.
        if (line.size) {
            throw UsageError("preview add --size takes one number: the longer side in pixels");
        }
    } else if (line.command == "bbox") {
        // Reporting takes one file or more; --fix writes a file and so needs exactly an input and
        // an output.
        if (line.fix ? line.files.size() != 2 : line.files.empty()) {
            throw UsageError(line.fix ? "bbox --fix needs an input and an output file"
                                      : "bbox needs at least one file");
        }
        if (line.fix && line.json) {
            throw UsageError("--json belongs to bbox without --fix");
        }
    } else if (line.command != "thumbnail") {
        // thumbnail is a known command with no rules of its own in this chain; any other name ends
        // here.
        throw UsageError("unknown command \"" + line.command + "\"");
    }
    // From here on the checks ask the reverse question: whether an option was given to a command
    // that does not take it.
    if (line.fix && line.command != "bbox") {
        throw UsageError("--fix belongs to bbox");
    }
    if (line.tightBox && line.command != "convert") {
        throw UsageError("--page-box tight belongs to convert");
    }
    if (line.command != "preview" && line.previewDepth) {
        throw UsageError("--depth belongs to preview add --format epsi");
    }
    // "convert --size 300" ends here: the single number was stored as a preview's length, so the
    // message asks for the WxH form.
    if (line.command != "preview" && (line.previewFormat || line.previewLongest)) {
        throw UsageError(line.previewFormat ? "--format belongs to preview add"
                                            : "--size needs WIDTHxHEIGHT in pixels");
    }
    if (line.json && line.command != "info" && line.command != "sections" &&
        line.command != "bbox" && line.command != "convert") {
        throw UsageError("--json belongs to info, convert, sections and bbox");
    }
    // Runs last, when the command is known to exist and the general rules have passed.
    CheckBatchOptions(line);
    return line;
}

// Builds the settings for describing and rendering a page. Options that were not given are copied
// as empty values, which leaves the choice to the code that receives them.
CallOptions CallOptionsFor(const CommandLine& line) {
    CallOptions call;
    call.RenderDpi = line.dpi;
    call.RenderTimeLimitSeconds = line.timeLimit;
    // Written only when the switch is given. Without it the field keeps its default instead of
    // being forced to true; RenderAlpha below is handled the same way.
    if (line.noRender) {
        call.RenderPostScript = false;
    }
    // ParseCommandLine has ruled out --size together with --dpi or --scale, so the fit box does
    // not compete with the resolution and scale set here.
    if (line.size) {
        call.RenderFit = RenderFitBox{line.size->first, line.size->second};
    }
    call.RenderScale = line.scale;
    if (line.alpha) {
        call.RenderAlpha = true;
    }
    call.RenderAntialias = line.antialias;
    call.RenderIntegerBox = line.integerBox;
    return call;
}

// Changes settings of the kernel rather than of one call, so it has to run before the pictures
// that should use the profiles are loaded or converted. Without either option it touches nothing.
void ApplyColourProfiles(const CommandLine& line) {
    // A profile asked for by name must be one: no quiet fall-back to the device rule.
    if (line.cmykProfile || line.rgbProfile) {
        // Both settings are written even if one option was given, because a transform needs a pair
        // and the check below must test the pair that will be in force.
        KernelSettings::SetCmykProfile(line.cmykProfile.value_or(""));
        KernelSettings::SetRgbProfile(line.rgbProfile.value_or(""));
        const auto profiles = Pixmora::Kernel::Codecs::SettingsProfiles();
        // The transform is built only to ask whether it is managed, that is, whether the profiles
        // could really be used. Otherwise the command stops instead of converting with colours the
        // user did not ask for.
        if (!Pixmora::Kernel::Codecs::ColourTransform::CmykToRgb(profiles)->Managed()) {
            throw UsageError("--cmyk-profile and --rgb-profile need readable ICC profiles of "
                             "CMYK and RGB (" +
                             (profiles.cmyk.empty()
                                  ? std::string(Pixmora::Kernel::Codecs::DefaultCmykProfilePath())
                                  : profiles.cmyk) +
                             ", " +
                             (profiles.rgb.empty()
                                  ? std::string(Pixmora::Kernel::Codecs::DefaultRgbProfilePath())
                                  : profiles.rgb) +
                             ")");
        }
    }
}

// Adds to the render settings what concerns opening a file: the preview flag and the codec. The
// flag is or-ed in so that other bits of Flags survive.
FileOptions FileOptionsFor(const CommandLine& line) {
    FileOptions options;
    if (line.usePreview) {
        options.Flags |= LOAD_OPTION_USE_PREVIEW;
    }
    options.Codec = line.codec;
    options.Render = CallOptionsFor(line);
    return options;
}

// True when an option that shapes an EPS output was given; ParseCommandLine uses it to refuse them
// for info. --dpi is left out because it also sets the resolution for rendering.
bool AsksEpsOptions(const CommandLine& line) {
    return line.color || line.cmyk || line.compress || line.flateLevel || line.quality ||
           line.preview || line.previewSize;
}

// Translates the EPS output options. Fields whose option is absent keep the defaults of
// SaveOptions, so those defaults are what the user gets.
Codecs::SaveOptions SaveOptionsFor(const CommandLine& line) {
    Codecs::SaveOptions options;
    options.Color = line.color;
    options.Cmyk = line.cmyk;
    // "none" and an absent --compress both match no branch and leave the default compression in
    // place.
    if (line.compress == "rle") {
        options.Compression = Codecs::EpsCompression::RunLength;
    } else if (line.compress == "flate") {
        options.Compression = Codecs::EpsCompression::Flate;
    } else if (line.compress == "dct") {
        options.Compression = Codecs::EpsCompression::Dct;
    }
    if (line.quality) {
        // Fits into 8 bits because the parser accepts only 1 to 100.
        options.Quality = static_cast<uint8_t>(*line.quality);
    }
    options.Binary = line.binary;
    if (line.flateLevel) {
        // The parser has limited the level to 1 to 9 and tied it to flate, so it is set only along
        // with that compression.
        options.FlateLevel = static_cast<uint8_t>(*line.flateLevel);
    }
    // The same --dpi also goes to CallOptionsFor, so a rendered page is placed at the resolution
    // it was drawn with.
    if (line.dpi) {
        options.Dpi = *line.dpi;
    }
    // A size alone is enough to ask for a preview. Tiff is the one kind the parser lets through,
    // so no other has to be told apart.
    if (line.preview || line.previewSize) {
        options.Preview = Codecs::EpsPreview::Tiff;
    }
    if (line.previewSize) {
        options.PreviewSize = *line.previewSize;
    }
    return options;
}

// A short reminder on one line; HelpText holds the full description. A new command has to be added
// to both by hand.
const char* UsageLine() {
    return "usage: pixmora-eps info|convert|thumbnail|sections|preview|bbox ... [OPTIONS] | "
           "pixmora-eps --help";
}

std::string HelpText() {
    // The text is plain data, not a printf format: its doubled percent signs are meant to appear,
    // as DSC comments begin with two. Used as a format, "%%BoundingBox" would lose one of them.
    // The std::string around the first literal is what lets the pieces be joined with +.
    return std::string(
               "Usage:\n"
               "  pixmora-eps info FILE... [--json] [--use-preview] [--codec NAME] [--dpi N]\n"
               "                           [--no-render] [RENDER OPTIONS]\n"
               "  pixmora-eps convert IN OUT [--json] [--use-preview] [--codec NAME] [--dpi N]\n"
               "                             [--time-limit SECONDS] [--no-render] [--sync]\n"
               "                             [RENDER OPTIONS] [--antialias 1|2|4]\n"
               "                             [EPS OPTIONS]\n"
               "  pixmora-eps convert IN... -o DIR [--to TYPE] [--jobs N] [--progress]\n"
               "                             [--no-progress] [--json] [OPTIONS]\n"
               "  pixmora-eps thumbnail [-s SIZE] IN OUT.png [OPTIONS]\n"
               "  pixmora-eps sections IN [--json]\n"
               "  pixmora-eps preview add [--format tiff|tiff4|wmf|epsi] [--depth 1|8]\n"
               "                          [--size N | --dpi N] IN OUT\n"
               "  pixmora-eps preview extract IN OUT | preview remove IN OUT\n"
               "  pixmora-eps bbox IN... [--json] | bbox --fix IN OUT\n"
               "  pixmora-eps --help | --version\n"
               "  IN or OUT may be \"-\": standard input (read whole) or output (convert: with\n"
               "  --to TYPE).\n"
               "\n"
               "Commands:\n"
               "  info     Describe each FILE: the codec that read it, size, bits per pixel,\n"
               "           format code, pages, memory size and compression.\n"
               "           --json: one object a file on its own line (below).\n"
               "  convert  Read IN and write it to OUT. OUT appears whole or not at all.\n"
               "           --json: one object a file: input, output, codec, size (OUT's\n"
               "           bytes), result, result_name, message, seconds; the batch prints\n"
               "           them in the order of the files.\n"
               "  thumbnail  Fit the picture into SIZE x SIZE as PNG, through a preview (TIFF,\n"
               "           WMF or EPSI) when the file has one and is no raster EPS.\n"
               "  sections List the parts of an EPS file: the DOS EPS header's PostScript, WMF\n"
               "           and TIFF sections and an EPSI preview, with offsets and lengths.\n"
               "  preview add      A new preview of the page, replacing any the file has; the\n"
               "           PostScript is kept byte for byte:\n"
               "    --format FORMAT  tiff (default: colour, LZW), tiff4 (1-bit, uncompressed),\n"
               "                     wmf (a metafile holding a bitmap), epsi\n"
               "                     (%%BeginPreview lines of 8-bit grey in the header).\n"
               "    --depth 1|8      epsi: 8-bit grey (default) or black and white.\n"
               "    --size N         The preview's longer side in pixels (at most 4096).\n"
               "    --dpi N          Its resolution, default 72 (one pixel a point).\n"
               "  preview extract  The preview as it is stored (.tif or .wmf), or an EPSI\n"
               "           preview as PNG.\n"
               "  preview remove   The plain EPS: the PostScript section byte for byte (an\n"
               "           EPSI preview taken out of it).\n"
               "  bbox     The tight %%BoundingBox and %%HiResBoundingBox of each page: a page\n"
               "           of one image from its placement, with no interpreter (also with\n"
               "           --no-render); any other from gs's bbox device in the sandbox.\n"
               "    --fix            bbox --fix IN OUT: the file with those two comments\n"
               "                     replaced or added, nothing else changed (a DOS EPS\n"
               "                     file's offsets follow).\n"
               "\n"
               "Options:\n"
               "  --json               info: one JSON object per file, on its own line: file,\n"
               "                       result, result_name, codec, format, width, height,\n"
               "                       bits_per_pixel, size_mem, total_pages, compression,\n"
               "                       color_space, and for EPS dos_eps, bounding_box,\n"
               "                       hires_bounding_box, dsc (creator, title,\n"
               "                       creation_date, for, language_level, document_data as\n"
               "                       present) and previews (kind, length); a failure adds\n"
               "                       message and, for file errors, system_error. The keys\n"
               "                       Format, Width, ... of the last release stay one more.\n"
               "  --use-preview        Load a DOS EPS file through its TIFF or WMF preview, a\n"
               "                       PostScript file through its EPSI preview.\n"
               "  --codec NAME         Ask only this codec (EPS, TIF, WMF, PDF). With convert, IN\n"
               "                       is then always read through the kernel's codecs.\n"
               "  --dpi N              Resolution for rendering PostScript (default 72; a page\n"
               "                       of one image: that image's own, see Sizes). With an\n"
               "                       .eps OUT, also the output's: the picture is placed at N\n"
               "                       pixels per inch (bounding box and scale pixels x 72 / N\n"
               "                       points, %%HiResBoundingBox exact); without it, 96.\n"
               "  --time-limit SECONDS How long describing and loading a file may take, first "
               "passes\n"
               "                       and the renderer included (default 30).\n"
               "  --background COLOR   convert: flatten a picture with alpha onto COLOR (white,\n"
               "                       black or #RRGGBB); without it .eps drops the alpha and\n"
               "                       says so.\n"
               "  --cmyk-profile FILE  The ICC profile of CMYK samples (default the renderer's,\n"
               "                       see --version).\n"
               "  --rgb-profile FILE   The ICC profile of RGB output (default the renderer's).\n"
               "  --no-render          Start no PostScript interpreter: vector PostScript fails\n"
               "                       with RESULT_RENDERER_DISABLED; raster EPS and TIFF and\n"
               "                       WMF previews still load. The same: PIXMORA_NO_RENDER=1.\n"
               "  --sync               convert: flush OUT to the disk (fsync) before it replaces\n"
               "                       the target, so that it survives a crash of the system.\n"
               "  -o DIR               convert: write every IN into DIR, many at once; a summary\n"
               "                       names every failure (man pixmora-eps).\n"
               "  --to TYPE            convert -o (and convert IN -): png (default), pbm, pgm,\n"
               "                       ppm, pnm, pam, tif, eps, pdf.\n"
               "  --jobs N, -j N       convert -o and info: files at once (convert: the number\n"
               "                       of processors; info: 1). info keeps the files' order.\n"
               "  --progress, --no-progress  convert -o: the progress line (default: on a\n"
               "                       terminal).\n"
               "  -s SIZE              thumbnail: fit into SIZE x SIZE (default 256).\n"
               "  --cmyk               .eps OUT: DeviceCMYK samples (false 4 colorimage),\n"
               "                       converted from RGB through the colour profiles; a CMYK\n"
               "                       picture keeps its own samples.\n"
               "  --color              .eps OUT: keep the colour: RGB samples (false 3\n"
               "                       colorimage) for colour pictures, grey for grey ones,\n"
               "                       1-bit image for black and white; else 8-bit grey.\n"
               "  --compress METHOD    .eps OUT: none (hexadecimal, the default), rle\n"
               "                       (RunLengthDecode, LanguageLevel 2) or flate\n"
               "                       (FlateDecode with the PNG up predictor, LanguageLevel\n"
               "                       3) or dct (DCTDecode, JPEG, LanguageLevel 2); all but\n"
               "                       none are ASCII85 text, 7-bit clean.\n"
               "  --quality Q          JPEG quality for --compress dct, 1 to 100; default 90.\n"
               "  --binary             --compress dct: the JPEG data as binary bytes between\n"
               "                       %%BeginData and %%EndData, not ASCII85 (a quarter\n"
               "                       smaller; the file is then not 7-bit clean).\n"
               "  --flate-level N      zlib's level for --compress flate, 1 (fastest) to 9\n"
               "                       (smallest); default 3.\n"
               "  --preview tiff       .eps OUT: a DOS EPS file: 30-byte header, the PostScript,\n"
               "                       and an LZW TIFF preview (8-bit grey or RGB).\n"
               "  --preview-size N     The preview's longest side (default 256, at most 4096;\n"
               "                       a smaller picture keeps its size); implies --preview.\n"
               "  --help, --version    Show this text, or the version.\n"
               "\n"
               "Render options (vector PostScript; info describes the size convert delivers):\n"
               "  --size WxH           Fit the page into W x H pixels, keeping its aspect\n"
               "                       (instead of --dpi and --scale).\n"
               "  --scale F            F times the resolution (--dpi, default 72).\n"
               "  --alpha              A transparent background: the page's own opacity in a\n"
               "                       32-bit RGBA picture (RGBA PNG, PAM). Default: white.\n"
               "  --alpha mask         .eps OUT: a picture's alpha kept as a mask (LanguageLevel\n"
               "                       3 masked image: alpha 128 and more painted, the rest\n"
               "                       left unpainted); not with --compress dct.\n"
               "  --antialias 1|2|4    convert: samples a pixel across, for text and graphics\n"
               "                       (default 4: 17 levels at an edge; 1: none).\n"
               "  --page-box bbox|hires|tight  Crop to %%BoundingBox, or to %%HiResBoundingBox\n"
               "                       when the file gives one (the default); tight (convert):\n"
               "                       to what the page paints (gs's bbox device).\n"
               "\n"
               "Sizes (PostScript):\n"
               "  A page that paints one image the native reader takes loads without the\n"
               "  renderer, at the image's own resolution: one sample, one pixel.\n"
               "  A page whose only painting is one image the native reader declines goes to\n"
               "  the renderer at that image's own resolution (found by a first, short pass).\n"
               "  Every other page is rendered at --dpi (default 72). --dpi, --size and\n"
               "  --scale always win.\n"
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
           "  .pdf         a raster page as its image (Flate, lossless, no interpreter) on\n"
           "               a page of the EPS's box; any other through gs's pdfwrite in the\n"
           "               renderer's sandbox, cropped to the box\n"
           "A CMYK picture (a four-component colorimage) becomes RGB through the colour\n"
           "profiles (--cmyk-profile, --rgb-profile) in every output but .eps with --cmyk.\n"
           "\n"
           "Exit status: 0 on success, 1 when a file is not recognised, 2 on any other error.\n";
}

// Reports the version and then the surroundings this build finds on the machine it runs on, so the
// text can differ between two machines with the same program.
std::string VersionText() {
    std::string text = std::string("pixmora-eps ") + PIXMORA_VERSION + "\n";
#ifdef PIXMORA_HAVE_RENDER_SANDBOX
    // What a PostScript renderer started by this build would run under here.
    text += "sandbox: " + Pixmora::Kernel::Codecs::Siblings::SandboxReport() + "\n";
    // The renderer is looked up with the codec directory as its argument, so this line depends on
    // the same directory that the codecs line names. Builds without the render sandbox print
    // neither this line nor the one above.
    text += "renderer: " +
            Pixmora::Kernel::Codecs::Siblings::RendererInForce(Pixmora::Kernel::CodecDirectory()) +
            "\n";
#endif
    // Where the kernel loads its codec modules from, to tell an installed tree from a build.
    text += "codecs: " + Pixmora::Kernel::CodecDirectory() + "\n";
    // Printed in each build, since colour conversion does not depend on the render sandbox.
    text += "colour: " + Pixmora::Kernel::Codecs::ColourManagementReport() + "\n";
    return text;
}

} // namespace PixmoraCli
