#include "codec/FileRedirects.h"

#include "kernel/Streams.h"

#include <memory>
#include <utility>

namespace Pixmora::Kernel::Codecs {

FileRedirects::FileRedirects(KernelCodecsRedirects& redirects)
    : PreviousOpen(redirects.Open), PreviousRead(redirects.Read), PreviousWrite(redirects.Write),
      PreviousSeek(redirects.Seek), PreviousClose(redirects.Close), Redirects(&redirects) {
    // Plain functions fit in a std::function without allocating; building them first and
    // moving them in means the set never holds half of the replacement.
    Interfaces::KernelInterfaceOpen open = &FileRedirects::Open;
    Interfaces::KernelInterfaceRead read = &FileRedirects::Read;
    Interfaces::KernelInterfaceWrite write = &FileRedirects::Write;
    Interfaces::KernelInterfaceSeek seek = &FileRedirects::Seek;
    Interfaces::KernelInterfaceClose close = &FileRedirects::Close;
    redirects.Open = std::move(open);
    redirects.Read = std::move(read);
    redirects.Write = std::move(write);
    redirects.Seek = std::move(seek);
    redirects.Close = std::move(close);
}

FileRedirects::~FileRedirects() {
    if (!Ended) {
        PutBack();
    }
}

void FileRedirects::Dispose() {
    if (Ended) {
        return;
    }
    Ended = true;
    PutBack();
}

void FileRedirects::PutBack() noexcept {
    // Moved, not copied: nothing here can fail, and the object is not installed again.
    Redirects->Open = std::move(PreviousOpen);
    Redirects->Read = std::move(PreviousRead);
    Redirects->Write = std::move(PreviousWrite);
    Redirects->Seek = std::move(PreviousSeek);
    Redirects->Close = std::move(PreviousClose);
}

KernelStream* FileRedirects::Open(const std::string& name, int32_t mode, int32_t access, int32_t) {
    return FileStream::Open(name, mode, access).release();
}

uint32_t FileRedirects::Read(KernelStream* stream, uint8_t* buffer, int32_t count) {
    return stream != nullptr ? stream->Read(buffer, count) : 0;
}

uint32_t FileRedirects::Write(KernelStream* stream, const uint8_t* buffer, int32_t count) {
    if (stream == nullptr) {
        return 0;
    }
    const uint32_t written = stream->Write(buffer, count);
    // A buffered write that cannot reach the file has moved nothing; Close could not say so.
    if (written > 0 && !stream->Flush()) {
        return 0;
    }
    return written;
}

int64_t FileRedirects::Seek(KernelStream* stream, int64_t offset, int32_t origin) {
    return stream != nullptr ? stream->Seek(offset, origin) : -1;
}

void FileRedirects::Close(KernelStream* stream) {
    // Destroying the stream writes out what it still holds and releases the file.
    std::unique_ptr<KernelStream> closing(stream);
}

} // namespace Pixmora::Kernel::Codecs
