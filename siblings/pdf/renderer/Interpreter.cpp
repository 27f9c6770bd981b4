#include "siblings/pdf/renderer/Interpreter.h"

#include "siblings/pdf/render/ZygoteProtocol.h"

#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace Pixmora::Renderer {

namespace {

// Where the interpreter's standard output goes: nowhere, or a pass's output file.
int standardOutput = -1;

// Whether the interpreter reported running out of memory, on its error stream (which goes
// nowhere else): the end of the last piece is kept, so a name split between pieces is seen.
bool outOfMemory = false;
std::string errorTail;

int ReadErrors(void*, const char* text, int length) {
    if (!outOfMemory && length > 0) {
        errorTail.append(text, static_cast<size_t>(length));
        outOfMemory = errorTail.find("VMerror") != std::string::npos;
        if (errorTail.size() > 16) {
            errorTail.erase(0, errorTail.size() - 16);
        }
    }
    return length;
}

int ReadErrors(void*, const char* text, int length);

// gs prints its error messages on its standard output.
int WriteOut(void* handle, const char* text, int length) {
    ReadErrors(handle, text, length);
    if (standardOutput >= 0) {
        int done = 0;
        while (done < length) {
            const ssize_t n =
                ::write(standardOutput, text + done, static_cast<size_t>(length - done));
            if (n <= 0) {
                break; // past the file-size limit the rest is lost, as gs's own would be
            }
            done += static_cast<int>(n);
        }
    }
    return length;
}

int NoInput(void*, char*, int) {
    return 0;
}

// Each device draws once, and one colour of every source space goes through it, so that the
// colour-management links exist before the fork; then a font is found and shown. A font that no
// font map names makes the interpreter list the system's fonts once (its native font map, a
// quarter of a start-up) before it substitutes one: pages that ask for a font they do not embed
// find that list made.
constexpr std::string_view kWarm = R"PS(save
/PxmNoSuchFont findfont pop
[ (ppmraw) (png16m) (pngalpha) (tiffscaled24) ] {
  dup finddevice mark /HWResolution [72 72] /HWSize [8 8] /OutputFile (/dev/null)
  counttomark 1 add index putdeviceprops pop pop selectdevice
  0.5 setgray 0 0 moveto 4 4 lineto stroke
  1 0 0 setrgbcolor 0 0 moveto 4 4 lineto stroke
  0 0 0 1 setcmykcolor 0 0 moveto 4 4 lineto stroke
  /Helvetica findfont 4 scalefont setfont 0 0 moveto (a) show
  /Times-Roman findfont 4 scalefont setfont 0 0 moveto (a) show
  erasepage
} forall
nulldevice
restore
)PS";

// The child's descriptors by name, so that the interpreter's file permissions admit exactly
// them. Their numbers are the ones they arrived with: the interpreter keeps files of its own
// open (fonts, the warm-up's output), which a fixed number could land on.
std::string DescriptorPath(int fd) {
    return "/dev/fd/" + std::to_string(fd);
}

int RunFile(void* instance, const std::string& path, int& exitCode) {
    const std::string run = "(" + path + ") run";
    return gsapi_run_string(instance, run.c_str(), 0, &exitCode);
}

} // namespace

Interpreter::~Interpreter() {
    if (instance_ != nullptr) {
        if (initialised_) {
            gsapi_exit(instance_);
        }
        gsapi_delete_instance(instance_);
    }
}

bool Interpreter::Start() {
    if (gsapi_new_instance(&instance_, nullptr) < 0) {
        instance_ = nullptr;
        return false;
    }
    gsapi_set_stdio(instance_, NoInput, WriteOut, ReadErrors);
    gsapi_set_arg_encoding(instance_, GS_ARG_ENCODING_UTF8);
    // The exec path's switches but its device, which each page selects.
    std::array<const char*, 7> arguments = {"gs",      "-dSAFER",    "-dBATCH",    "-dNOPAUSE",
                                            "-dQUIET", "-dNOPROMPT", "-dNODISPLAY"};
    const int code = gsapi_init_with_args(instance_, static_cast<int>(arguments.size()),
                                          const_cast<char**>(arguments.data()));
    initialised_ = code >= 0 || code == gs_error_Quit;
    return code >= 0;
}

bool Interpreter::Warm() {
    int exitCode = 0;
    return gsapi_run_string_with_length(instance_, kWarm.data(),
                                        static_cast<unsigned>(kWarm.size()), 0, &exitCode) >= 0;
}

int Interpreter::Revision() const {
    gsapi_revision_t revision{};
    return gsapi_revision(&revision, sizeof revision) == 0 ? static_cast<int>(revision.revision)
                                                           : 0;
}

void Interpreter::AdmitDirectory(const std::string& directory) {
    const std::string within = directory + "/*";
    gsapi_add_control_path(instance_, GS_PERMIT_FILE_READING, within.c_str());
    gsapi_add_control_path(instance_, GS_PERMIT_FILE_WRITING, within.c_str());
    gsapi_add_control_path(instance_, GS_PERMIT_FILE_CONTROL, within.c_str());
}

int Interpreter::Finish(int code) {
    // Selecting the null device closes the page's device, which writes its file out; the child
    // then exits without the interpreter's own tear-down, which would touch (and copy) every page
    // of memory it shares with the renderer. Where that fails, the tear-down closes it.
    int exitCode = 0;
    if (gsapi_run_string(instance_, "nulldevice", 0, &exitCode) < 0) {
        exitCode = gsapi_exit(instance_);
        initialised_ = false;
    }
    if (code == gs_error_Quit) {
        return 0;
    }
    if (code < 0 && outOfMemory) {
        return Kernel::Codecs::Siblings::kChildOutOfMemory;
    }
    return code < 0 || exitCode < 0 ? 1 : 0;
}

int Interpreter::RunPage(const std::string& setup, int input, int output, int printed) {
    outOfMemory = false;
    standardOutput = printed;
    const std::string inputPath = DescriptorPath(input);
    const std::string outputPath = DescriptorPath(output);
    gsapi_add_control_path(instance_, GS_PERMIT_FILE_READING, inputPath.c_str());
    gsapi_add_control_path(instance_, GS_PERMIT_FILE_WRITING, outputPath.c_str());
    int exitCode = 0;
    int code = 0;
    const std::string device = "mark /OutputFile (" + outputPath + ") " + setup;
    code = gsapi_run_string(instance_, device.c_str(), 0, &exitCode);
    if (code >= 0) {
        code = RunFile(instance_, inputPath, exitCode);
    }
    // A file that never shows its page gets a showpage after it, as on the exec path.
    if (code >= 0) {
        code = gsapi_run_string(instance_, "currentpagedevice /PageCount get 0 eq {showpage} if", 0,
                                &exitCode);
    }
    return Finish(code);
}

int Interpreter::RunPass(const std::string& prologue, int input, int output) {
    outOfMemory = false;
    standardOutput = output;
    const std::string inputPath = DescriptorPath(input);
    gsapi_add_control_path(instance_, GS_PERMIT_FILE_READING, inputPath.c_str());
    int exitCode = 0;
    int code = gsapi_run_string(instance_, prologue.c_str(), 0, &exitCode);
    if (code >= 0) {
        code = RunFile(instance_, inputPath, exitCode);
    }
    return Finish(code);
}

} // namespace Pixmora::Renderer
