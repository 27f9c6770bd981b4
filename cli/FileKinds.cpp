/*
 * Chooses readers by content and writers by name. SniffInput fetches up to eight bytes and hands
 * them to SniffBytes, which alone holds the rules, so a file and bytes already in memory are
 * judged alike. OutputKindFor looks up the result of ExtensionOf in a fixed table.
 */
#include "cli/FileKinds.h"

#include "cli/CliError.h"
#include "cli/PngIo.h"
#include "host/Results.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace PixmoraCli {

using namespace Pixmora::Kernel;

InputKind SniffInput(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw CliError(RESULT_FILE_OPEN, path, std::string("cannot open: ") + std::strerror(errno));
    }
    unsigned char head[8] = {};
    size_t got = 0;
    int error = 0;
    // read may return fewer bytes than asked, as from a pipe, so the loop goes on until eight
    // bytes, the end, or an error other than an interruption.
    while (got < sizeof head) {
        const ssize_t n = read(fd, head + got, sizeof head - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    close(fd);
    if (error != 0) {
        throw CliError(RESULT_FILE_READ, path, std::string("cannot read: ") + std::strerror(error));
    }
    // Passing `got` keeps the zero filler behind a short file out of the decision.
    return SniffBytes(std::string_view(reinterpret_cast<const char*>(head), got));
}

InputKind SniffBytes(std::string_view bytes) {
    const auto* head = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t got = bytes.size();
    if (HasPngSignature(head, got)) {
        return InputKind::Png;
    }
    // The length test guards the three indexes: "P6" and a line break is Pnm, while "P6" alone or
    // "P8 " goes to Kernel.
    if (got >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' &&
        std::isspace(head[2]) != 0) {
        return InputKind::Pnm;
    }
    return InputKind::Kernel;
}

std::string ExtensionOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // The dot must lie in the last path component and not start it: "a.b/pic" and "dir/.eps" have
    // no extension, "dir/Pic.TIFF" gives "tiff".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1)) {
        return {};
    }
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

std::optional<OutputKind> OutputKindFor(const std::string& path) {
    struct Entry {
        const char* extension;
        OutputKind kind;
    };
    // Keys must be in lower case, as they are compared with the lowered text from ExtensionOf.
    static constexpr Entry ENTRIES[] = {
        {"eps", OutputKind::Eps}, {"png", OutputKind::Png}, {"pbm", OutputKind::Pbm},
        {"pgm", OutputKind::Pgm}, {"ppm", OutputKind::Ppm}, {"pnm", OutputKind::Pnm},
        {"pam", OutputKind::Pam}, {"tif", OutputKind::Tif}, {"tiff", OutputKind::Tif},
        {"pdf", OutputKind::Pdf},
    };
    const std::string extension = ExtensionOf(path);
    for (const Entry& entry : ENTRIES) {
        if (extension == entry.extension) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

} // namespace PixmoraCli
