/*
 * Turns a program held in memory into a renderer pass's input file and fills in the request for
 * that pass, which is left to the caller to run.
 */
#include "siblings/pdf/PassInput.h"

#include "host/CodecSettings.h"
#include "host/Results.h"
#include "siblings/pdf/render/RenderSwitch.h"

#include <fcntl.h>
#include <unistd.h>

namespace Pixmora::Kernel::Codecs::Siblings {

bool WritePassInput(const std::string& path, std::string_view postScript) {
    // O_EXCL makes an existing `path` an error, so a directory that still holds its input.ps
    // cannot take a second pass.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // The leading line break matters when the program ends in an unterminated comment: "%%EOF"
    // would otherwise become "%%EOFshowpage" and show nothing.
    constexpr std::string_view TAIL = "\nshowpage\n";
    bool written = true;
    for (std::string_view part : {postScript, TAIL}) {
        // A write may take only part of the bytes, so the rest is offered again.
        while (written && !part.empty()) {
            const ssize_t n = ::write(fd, part.data(), part.size());
            if (n <= 0) {
                written = false;
                break;
            }
            part.remove_prefix(static_cast<size_t>(n));
        }
    }
    // Closing comes first in the test so that the descriptor is released after a failed write too.
    return ::close(fd) == 0 && written;
}

int32_t PreparePass(std::string_view postScript, const PrivateDirectory& directory,
                    const char* device, RenderRequest& request) {
    if (!RenderingEnabled()) {
        return RESULT_RENDERER_DISABLED;
    }
    if (directory.Path().empty()) {
        return RESULT_FILE_CREATE;
    }
    // Only these fields are set, so page size and resolution stay as the caller left them; the two
    // returns above leave `request` untouched.
    request.input = directory.File("input.ps");
    request.standardOutput = directory.File("pass.txt");
    request.directory = directory.Path();
    request.passDevice = device;
    request.timeLimitSeconds = CodecSettings::RenderTimeLimitSeconds();
    request.memoryLimit = CodecSettings::RenderMemoryLimit();
    return WritePassInput(request.input, postScript) ? RESULT_SUCCESS : RESULT_FILE_WRITE;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
