#pragma once

#include "host/Redirects.h"
#include "kernel/Streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PixmoraTest {

// A redirect set over in-memory files that records every call reaching it, so that a test sees
// how a routine read (one byte per call, where it seeked) and whether it closed what it opened.
class CountingMemoryRedirects {
public:
    Pixmora::Kernel::MemoryFileSystem files;

    struct OpenCall {
        std::string name;
        int32_t mode, access, share;
    };
    std::vector<OpenCall> openCalls;
    int opens = 0;
    int streamsOpened = 0;
    int closes = 0;
    std::vector<int32_t> readCounts; // the count asked of each Read
    struct SeekCall {
        int64_t offset;
        int32_t origin;
    };
    std::vector<SeekCall> seeks;

    void Put(const std::string& name, const std::string& text) {
        files.Put(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

    // A stream on `name` that the test owns, for routines that are handed one.
    std::unique_ptr<Pixmora::Kernel::KernelStream> OpenOwned(const std::string& name) {
        return files.Open(name, Pixmora::Kernel::Codecs::OPEN_MODE_OPEN,
                          Pixmora::Kernel::Codecs::ACCESS_READ);
    }

    Pixmora::Kernel::Codecs::KernelCodecsRedirects Make() {
        using Pixmora::Kernel::KernelStream;
        Pixmora::Kernel::Codecs::KernelCodecsRedirects inner =
            Pixmora::Kernel::MemoryRedirects(files);
        Pixmora::Kernel::Codecs::KernelCodecsRedirects set;
        set.Open = [this, inner](const std::string& name, int32_t mode, int32_t access,
                                 int32_t share) -> KernelStream* {
            ++opens;
            openCalls.push_back({name, mode, access, share});
            KernelStream* stream = inner.Open(name, mode, access, share);
            if (stream != nullptr) {
                ++streamsOpened;
            }
            return stream;
        };
        set.Read = [this, inner](KernelStream* stream, uint8_t* buffer, int32_t count) {
            readCounts.push_back(count);
            return inner.Read(stream, buffer, count);
        };
        set.Write = inner.Write;
        set.Seek = [this, inner](KernelStream* stream, int64_t offset, int32_t origin) {
            seeks.push_back({offset, origin});
            return inner.Seek(stream, offset, origin);
        };
        set.Close = [this, inner](KernelStream* stream) {
            ++closes;
            inner.Close(stream);
        };
        return set;
    }
};

} // namespace PixmoraTest
