#include "host/Redirects.h"
#include "kernel/Streams.h"

namespace Pixmora::Kernel {

namespace {

// Read, Write, Seek and Close are the same for every set of kernel streams: a null stream
// moves nothing and cannot seek; Close destroys the stream, which writes out its buffer.
void SetStreamOperations(Codecs::KernelCodecsRedirects& set) {
    set.Read = [](KernelStream* stream, uint8_t* buffer, int32_t count) -> uint32_t {
        return stream != nullptr ? stream->Read(buffer, count) : 0;
    };
    set.Write = [](KernelStream* stream, const uint8_t* buffer, int32_t count) -> uint32_t {
        return stream != nullptr ? stream->Write(buffer, count) : 0;
    };
    set.Seek = [](KernelStream* stream, int64_t offset, int32_t origin) -> int64_t {
        return stream != nullptr ? stream->Seek(offset, origin) : -1;
    };
    set.Close = [](KernelStream* stream) { delete stream; };
}

} // namespace

Codecs::KernelCodecsRedirects FileSystemRedirects() {
    Codecs::KernelCodecsRedirects set;
    // The share code has no meaning on POSIX and is ignored.
    set.Open = [](const std::string& name, int32_t mode, int32_t access, int32_t) -> KernelStream* {
        return FileStream::Open(name, mode, access).release();
    };
    SetStreamOperations(set);
    return set;
}

Codecs::KernelCodecsRedirects Codecs::FileSystemOperations() {
    Codecs::KernelCodecsRedirects set = FileSystemRedirects();
    set.Write = [](KernelStream* stream, const uint8_t* buffer, int32_t count) -> uint32_t {
        if (stream == nullptr) {
            return 0;
        }
        const uint32_t written = stream->Write(buffer, count);
        // A buffered write that cannot reach the file has moved nothing; Close could not say so.
        if (written > 0 && !stream->Flush()) {
            return 0;
        }
        return written;
    };
    return set;
}

Codecs::KernelCodecsRedirects MemoryRedirects(MemoryFileSystem& files) {
    Codecs::KernelCodecsRedirects set;
    set.Open = [&files](const std::string& name, int32_t mode, int32_t access,
                        int32_t) -> KernelStream* {
        // A name the set does not hold is a file: a codec hands the caller's set names of files
        // it wrote itself (the EPS codec's section copies, which the "PDF" sibling opens).
        if (mode == Codecs::OPEN_MODE_OPEN && files.Get(name) == nullptr) {
            return FileStream::Open(name, mode, access).release();
        }
        return files.Open(name, mode, access).release();
    };
    SetStreamOperations(set);
    return set;
}

} // namespace Pixmora::Kernel
