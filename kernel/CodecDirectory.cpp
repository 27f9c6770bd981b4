#include "kernel/CodecDirectory.h"

#include "kernel/KernelSettings.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#ifndef PIXMORA_DEFAULT_CODEC_DIR
#define PIXMORA_DEFAULT_CODEC_DIR "/usr/local/lib/pixmora/codecs"
#endif
#ifndef PIXMORA_CODEC_SUBDIR
#define PIXMORA_CODEC_SUBDIR "pixmora/codecs"
#endif

namespace Pixmora::Kernel {

namespace {

// The directory's canonical path (the loader may have found the kernel through "bin/../lib");
// empty when it is not a directory.
std::string CanonicalDirectory(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return {};
    }
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                           &std::free);
    return real != nullptr ? std::string(real.get()) : path;
}

// The folder beside the shared object that holds this function: the kernel library wherever it
// was installed or unpacked, without depending on the prefix it was built for.
std::string BesideKernel() {
    Dl_info where{};
    if (::dladdr(reinterpret_cast<const void*>(&DefaultCodecDirectory), &where) == 0 ||
        where.dli_fname == nullptr) {
        return {};
    }
    std::string library = where.dli_fname;
    const size_t slash = library.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    library.resize(slash + 1);
    return library + PIXMORA_CODEC_SUBDIR;
}

std::string FindDefault() {
    if (std::string beside = CanonicalDirectory(BesideKernel()); !beside.empty()) {
        return beside;
    }
    return PIXMORA_DEFAULT_CODEC_DIR;
}

} // namespace

const std::string& DefaultCodecDirectory() {
    static const std::string directory = FindDefault();
    return directory;
}

std::string CodecDirectory() {
    // An application that set its own directory means its own modules, whatever the environment.
    if (std::string set = KernelSettings::CodecDirectory(); !set.empty()) {
        return set;
    }
    const char* dir = std::getenv("PIXMORA_CODEC_PATH");
    return (dir != nullptr && *dir != '\0') ? std::string(dir) : DefaultCodecDirectory();
}

} // namespace Pixmora::Kernel
