#include "bench/BenchFiles.h"

#include "kernel/Streams.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace PixmoraBench {

using namespace Pixmora::Kernel;

namespace {

class ScratchDirectory {
public:
    ScratchDirectory() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/pixmora-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a scratch directory");
        }
        path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace

std::string ScratchFile(const std::string& name) {
    static ScratchDirectory directory;
    return directory.Path() + "/" + name;
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

Codecs::KernelCodecsRedirects SingleBufferRedirects(std::shared_ptr<std::vector<uint8_t>> bytes) {
    // The stream operations are the kernel's own; only Open differs.
    static MemoryFileSystem unused;
    Codecs::KernelCodecsRedirects set = MemoryRedirects(unused);
    set.Open = [bytes](const std::string&, int32_t mode, int32_t access, int32_t) -> KernelStream* {
        if (mode == Codecs::OPEN_MODE_CREATE) {
            bytes->clear(); // keeps its capacity
        }
        return new MemoryStream(bytes, access == Codecs::ACCESS_READ_WRITE);
    };
    return set;
}

void ReadCounter::Wrap(Codecs::KernelCodecsRedirects& redirects) {
    Codecs::Interfaces::KernelInterfaceRead read = redirects.Read;
    redirects.Read = [this, read](KernelStream* stream, uint8_t* buffer, int32_t count) {
        ++calls;
        const uint32_t moved = read(stream, buffer, count);
        bytes += moved;
        return moved;
    };
}

} // namespace PixmoraBench
