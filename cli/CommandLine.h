#pragma once

#include "kernel/Api.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace PixmoraCli {

// A command line that cannot be run: the message says why; the usage line follows it.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    std::string command; // "info", "convert", "thumbnail", "sections", "preview"; empty with
                         // --help or --version
    std::vector<std::string> files;
    bool help = false;
    bool version = false;
    bool json = false;
    bool usePreview = false;
    bool sync = false;     // convert: make OUT durable before it replaces anything
    bool noRender = false; // no PostScript interpreter is started
    std::optional<std::string> codec;
    std::optional<double> dpi;
    std::optional<double> timeLimit;
    // --cmyk-profile and --rgb-profile: ICC profiles for CMYK and RGB samples.
    std::optional<std::string> cmykProfile;
    std::optional<std::string> rgbProfile;

    // Many files at once and the thumbnailer (BatchOptions.h).
    std::optional<std::string> outputDir; // convert IN... -o DIR
    std::optional<std::string> to;        // the batch's output type: png, pgm, ppm, pam, tif, eps
    std::optional<unsigned> jobs;         // convert -o and info: files at once
    std::optional<bool> progress;         // convert -o: the progress line, else on a terminal
    std::optional<int> thumbnailSize;     // thumbnail -s
    // How PostScript is rendered: --size WxH, --scale F, --alpha, --antialias N, --page-box
    std::optional<std::pair<uint32_t, uint32_t>> size;
    std::optional<double> scale;
    bool alpha = false;
    std::optional<uint32_t> antialias;
    std::optional<bool> integerBox; // --page-box bbox (true) or hires (false)
    // convert to EPS: --color, --compress, --preview and --preview-size (SaveOptionsFor).
    bool color = false;
    bool cmyk = false; // --cmyk: DeviceCMYK samples through the profiles
    // --alpha mask: a picture's alpha kept in an EPS output as a mask (also --alpha's
    // transparent background where PostScript is rendered).
    bool alphaMask = false;
    // --background COLOR: a picture with alpha is flattened onto it.
    std::optional<std::array<uint8_t, 3>> background;
    std::optional<std::string> compress; // "none", "rle", "flate" or "dct"
    std::optional<uint32_t> flateLevel;  // --flate-level, with --compress flate
    std::optional<uint32_t> quality;     // --quality, with --compress dct
    bool binary = false;                 // --binary, with --compress dct
    std::optional<std::string> preview;  // "tiff"
    std::optional<uint32_t> previewSize;
    // preview add: --format tiff|tiff4|wmf|epsi and --size N (the longer side in pixels).
    std::optional<std::string> previewFormat;
    std::optional<uint32_t> previewLongest;
    std::optional<uint32_t> previewDepth; // preview add --format epsi --depth 1|8
    bool fix = false;                     // bbox --fix IN OUT
    bool tightBox = false;                // --page-box tight: render to the page's marks
};

// Options may come before, between or after the files; "--" ends them; "--opt=value" and
// "--opt value" both work. UsageError for anything that does not fit the command.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The options of each describe and load that --dpi, --time-limit, --no-render and the render
// options give; what they leave out is the kernel's default.
Pixmora::Kernel::CallOptions CallOptionsFor(const CommandLine& line);
// Makes --cmyk-profile and --rgb-profile the process's profiles, which the command's colour
// conversions and the codecs it calls take. UsageError when they are not readable profiles.
void ApplyColourProfiles(const CommandLine& line);
// The load options that --use-preview and --codec give, with CallOptionsFor as Render.
Pixmora::Kernel::FileOptions FileOptionsFor(const CommandLine& line);

// The EPS output options that --color, --compress, --dpi, --preview and --preview-size give;
// without any of them, the default file.
Pixmora::Kernel::Codecs::SaveOptions SaveOptionsFor(const CommandLine& line);
// Whether the command line asks for an EPS output option other than --dpi.
bool AsksEpsOptions(const CommandLine& line);

// "usage: ..." on one line.
const char* UsageLine();
std::string HelpText();
std::string VersionText();

} // namespace PixmoraCli
