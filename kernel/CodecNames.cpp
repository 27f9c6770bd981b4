#include "host/KernelCodecs.h"
#include "kernel/KernelSettings.h"

#include <atomic>
#include <cstdlib>

#ifndef PIXMORA_DEFAULT_CODEC_DIR
#define PIXMORA_DEFAULT_CODEC_DIR "/usr/local/lib/pixmora/codecs"
#endif

namespace Pixmora::Kernel::Codecs {

namespace {

std::atomic<unsigned long> namesBuilt{0};

// ASCII only, whatever the process locale says is a letter.
bool IsAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::optional<std::string> KernelCodecs::BuildCodecAssemblyName(const std::string& name,
                                                                bool inCodecDirectory, bool) {
    namesBuilt.fetch_add(1, std::memory_order_relaxed);
    if (name.empty()) {
        return std::nullopt;
    }
    // Only letters and digits: a short name never becomes a path of its own.
    std::string file = "Pixmora.Codecs.";
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (!IsAsciiLetterOrDigit(c)) {
            return std::nullopt;
        }
        file += i == 0 ? AsciiUpper(c) : AsciiLower(c);
    }
    file += ".so";
    if (!inCodecDirectory) {
        return file;
    }
    // An application that set its own directory means its own modules, whatever the environment.
    std::string directory = KernelSettings::CodecDirectory();
    if (directory.empty()) {
        const char* dir = std::getenv("PIXMORA_CODEC_PATH");
        directory = (dir != nullptr && *dir != '\0') ? dir : PIXMORA_DEFAULT_CODEC_DIR;
    }
    if (directory.back() != '/') {
        directory += '/';
    }
    return directory + file;
}

unsigned long KernelCodecs::AssemblyNamesBuilt() {
    return namesBuilt.load(std::memory_order_relaxed);
}

std::string DomainConnector::GetCodecTypeName() {
    return "Pixmora.Kernel.Codecs.Codec";
}

} // namespace Pixmora::Kernel::Codecs
