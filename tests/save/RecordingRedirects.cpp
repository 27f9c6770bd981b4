/*
 * Wraps the in-memory redirects so that a test can see and disturb what a save does to its file.
 * Each replaced call notes its arguments or its turn first and then forwards to the base set, so
 * refused opens and shortened writes are recorded too.
 */
#include "RecordingRedirects.h"

namespace PixmoraTest {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;

KernelCodecsRedirects RecordingRedirects::Make() {
    KernelCodecsRedirects base = MemoryRedirects(files_);
    KernelCodecsRedirects set = base;
    // The lambdas copy `base` but hold `this`, so the recorder must outlive every set made from
    // it.
    set.Open = [this, base](const std::string& name, int32_t mode, int32_t access,
                            int32_t share) -> KernelStream* {
        log_.push_back("open");
        ++opens;
        openedName = name;
        openMode = mode;
        openAccess = access;
        openShare = share;
        return failOpen ? nullptr : base.Open(name, mode, access, share);
    };
    set.Write = [this, base](KernelStream* stream, const uint8_t* buffer,
                             int32_t count) -> uint32_t {
        const std::string_view bytes(reinterpret_cast<const char*>(buffer),
                                     count > 0 ? static_cast<size_t>(count) : 0);
        // Taken before the append, so the first write has index 0.
        const size_t index = writes.size();
        writes.emplace_back(bytes);
        if (shortWrite && count > 0 && shortWrite(index, bytes)) {
            return base.Write(stream, buffer, count - 1);
        }
        return base.Write(stream, buffer, count);
    };
    set.Close = [this, base](KernelStream* stream) {
        log_.push_back("close");
        ++closes;
        base.Close(stream);
    };
    return set;
}

std::string RecordingRedirects::Contents(const std::string& name) const {
    const auto bytes = files_.Get(name);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

} // namespace PixmoraTest
