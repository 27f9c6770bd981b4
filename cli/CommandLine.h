#pragma once

#include "kernel/Api.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace PixmoraCli {

// A command line that cannot be run: the message says why; the usage line follows it.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    std::string command; // "info" or "convert"; empty with --help or --version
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
    // convert to EPS: --color, --compress, --preview and --preview-size (SaveOptionsFor).
    bool color = false;
    std::optional<std::string> compress; // "none", "rle" or "flate"
    std::optional<uint32_t> flateLevel;  // --flate-level, with --compress flate
    std::optional<std::string> preview;  // "tiff"
    std::optional<uint32_t> previewSize;
};

// Options may come before, between or after the files; "--" ends them; "--opt=value" and
// "--opt value" both work. UsageError for anything that does not fit the command.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// Applies --dpi, --time-limit and --no-render to the kernel's settings.
void ApplySettings(const CommandLine& line);
// The load options that --use-preview and --codec give.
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
