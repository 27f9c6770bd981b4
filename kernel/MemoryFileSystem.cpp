#include "host/Redirects.h"
#include "kernel/Streams.h"

#include <new>

namespace Pixmora::Kernel {

void MemoryFileSystem::Put(const std::string& name, std::vector<uint8_t> bytes) {
    auto file = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    std::lock_guard lock(mutex_);
    files_[name] = std::move(file);
}

std::shared_ptr<std::vector<uint8_t>> MemoryFileSystem::Get(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = files_.find(name);
    return it != files_.end() ? it->second : nullptr;
}

bool MemoryFileSystem::Remove(const std::string& name) {
    std::lock_guard lock(mutex_);
    return files_.erase(name) > 0;
}

std::unique_ptr<MemoryStream> MemoryFileSystem::Open(const std::string& name, int32_t mode,
                                                     int32_t access) {
    if (access != Codecs::ACCESS_READ && access != Codecs::ACCESS_READ_WRITE) {
        return nullptr;
    }
    const bool writable = access == Codecs::ACCESS_READ_WRITE;
    try {
        std::shared_ptr<std::vector<uint8_t>> bytes;
        if (mode == Codecs::OPEN_MODE_CREATE) {
            if (!writable) {
                return nullptr; // as FileStream: emptying a file that may not be written
            }
            // A fresh vector rather than clearing the old one: a stream still open on the old
            // contents (perhaps on another thread) keeps a consistent view of them.
            bytes = std::make_shared<std::vector<uint8_t>>();
            std::lock_guard lock(mutex_);
            files_[name] = bytes;
        } else if (mode == Codecs::OPEN_MODE_OPEN) {
            bytes = Get(name);
            if (bytes == nullptr) {
                return nullptr;
            }
        } else {
            return nullptr;
        }
        return std::make_unique<MemoryStream>(std::move(bytes), writable);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace Pixmora::Kernel
