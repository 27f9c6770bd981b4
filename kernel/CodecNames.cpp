#include "host/KernelCodecs.h"

#include <atomic>
#include <cctype>
#include <cstdlib>

#ifndef PIXMORA_DEFAULT_CODEC_DIR
#define PIXMORA_DEFAULT_CODEC_DIR "/usr/local/lib/pixmora/codecs"
#endif

namespace Pixmora::Kernel::Codecs {

namespace {
std::atomic<unsigned long> namesBuilt{0};
}

std::optional<std::string> KernelCodecs::BuildCodecAssemblyName(const std::string& name,
                                                                bool inCodecDirectory, bool) {
    namesBuilt.fetch_add(1, std::memory_order_relaxed);
    if (name.empty()) {
        return std::nullopt;
    }
    // Only letters and digits: a short name never becomes a path of its own.
    std::string file = "Pixmora.Codecs.";
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c)) {
            return std::nullopt;
        }
        file += static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    file += ".so";
    if (!inCodecDirectory) {
        return file;
    }
    const char* dir = std::getenv("PIXMORA_CODEC_PATH");
    std::string directory = (dir != nullptr && *dir != '\0') ? dir : PIXMORA_DEFAULT_CODEC_DIR;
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
