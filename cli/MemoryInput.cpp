/*
 * Loads a picture from bytes instead of from a path. LoadFromMemory reads the input and passes it
 * to LoadBytes, which picks a route by content: PNG and PNM are written to a temporary file for
 * the command's readers, and the rest is put into a memory file system that the kernel opens
 * through redirects. On both routes `in` serves only to name the input in errors.
 */
#include "cli/MemoryInput.h"

#include "cli/BboxCommand.h"
#include "cli/BitmapRows.h"
#include "cli/CliError.h"
#include "cli/FileBytes.h"
#include "cli/FileKinds.h"
#include "cli/Messages.h"
#include "cli/PngIo.h"
#include "cli/PnmIo.h"
#include "cli/RasterResolution.h"
#include "host/FileInfo.h"
#include "host/Results.h"
#include "kernel/Api.h"
#include "kernel/Streams.h"
#include "support/TemporaryFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace PixmoraCli {

using namespace Pixmora::Kernel;

namespace {

// The bytes in a private temporary file, for the readers that open a path.
void ReadThroughFile(const std::string& in, const std::string& bytes, InputKind kind,
                     BitmapHandle& bitmap) {
    Codecs::TemporaryFile file("pixmora-in");
    if (!file.Created()) {
        throw CliError(RESULT_FILE_CREATE, in, "cannot make a temporary file");
    }
    const int fd = open(file.Path().c_str(), O_WRONLY | O_CLOEXEC);
    size_t done = 0;
    // write may take fewer bytes than offered, so each pass resumes at `done`; empty input skips
    // the loop and leaves an empty file.
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    // close runs before the count is compared, so the descriptor is released after a short write
    // too, and an error reported only at close still counts as a failure.
    if (fd < 0 || close(fd) != 0 || done != bytes.size()) {
        throw CliError(RESULT_FILE_WRITE, in, "cannot write a temporary file");
    }
    if (kind == InputKind::Png) {
        ReadPng(file.Path(), bitmap);
    } else {
        ReadPnm(file.Path(), bitmap);
    }
}

} // namespace

bool LoadsFromMemory(const std::string& in, const CommandLine& line) {
    return IsStandardStream(in) || line.tightBox;
}

void LoadFromMemory(const std::string& in, const CommandLine& line, BitmapHandle& bitmap,
                    std::string* codec, FILEINFO* described) {
    LoadBytes(in, ReadFileBytes(in), line, bitmap, codec, described);
}

void LoadBytes(const std::string& in, std::string bytes, const CommandLine& line,
               BitmapHandle& bitmap, std::string* codec, FILEINFO* described) {
    // A codec named on the command line skips the sniffing, so even PNG bytes then go to the
    // kernel.
    const InputKind kind = line.codec ? InputKind::Kernel : SniffBytes(bytes);
    if (kind != InputKind::Kernel) {
        if (line.tightBox) {
            throw UsageError("--page-box tight needs PostScript input");
        }
        if (codec != nullptr) {
            *codec = kind == InputKind::Png ? "PNG" : "PNM";
        }
        ReadThroughFile(in, bytes, kind, bitmap);
        return;
    }
    // The box must be changed before Put, which receives a copy of the bytes.
    if (line.tightBox) {
        bytes = WithTightBox(in, bytes);
    }
    // Declared before the redirects made from it, so it is destroyed after them.
    MemoryFileSystem files;
    const std::string name = "input";
    files.Put(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    Codecs::KernelCodecsRedirects redirects = MemoryRedirects(files);
    FILEINFO info;
    std::string used;
    const int32_t result = Pxm_LoadFile(redirects, name, bitmap, info, FileOptionsFor(line), &used);
    // Set before the result is checked, so the caller has the codec's name even when the load
    // throws.
    if (codec != nullptr) {
        *codec = used;
    }
    if (result < RESULT_SUCCESS) {
        std::string what = ResultPhrase(result, info.NativeDecline);
        if (!used.empty() && result != RESULT_NOT_RECOGNISED) {
            what = "the " + used + " codec cannot load it: " + what;
        }
        throw CliError(result, in, what);
    }
    if (!BitmapRows::Usable(bitmap)) {
        throw CliError(RESULT_FORMAT, in, "the codec delivered no usable image");
    }
    if (described != nullptr) {
        AddRasterResolutionOf(bytes, info);
        *described = info;
    }
}

} // namespace PixmoraCli
