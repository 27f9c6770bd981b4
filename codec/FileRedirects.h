#pragma once

#include "host/KernelObject.h"
#include "host/Redirects.h"

#include <cstdint>
#include <string>

namespace Pixmora::Kernel::Codecs {

// Replaces all five operations of a redirect set with operations on real files of the file
// system, whatever the set did before, from construction until Dispose (or destruction, which
// puts the set right on any way out of its owner).
//
// Failures show as the redirect contract has them: Open gives no stream, Read and Write report
// the count they moved. The operations keep nothing of their own between calls: Write hands its
// bytes to the file before it returns, so its count tells what reached the file.
class FileRedirects {
public:
    // Installs the file operations on `redirects` at once.
    explicit FileRedirects(KernelCodecsRedirects& redirects);
    // Puts the saved operations back unless the object was ended by Dispose.
    ~FileRedirects();
    FileRedirects(const FileRedirects&) = delete;
    FileRedirects& operator=(const FileRedirects&) = delete;

    // Ends the object and puts the five saved operations back. Does nothing the second time.
    void Dispose();

    Interfaces::KernelInterfaceOpen PreviousOpen;
    Interfaces::KernelInterfaceRead PreviousRead;
    Interfaces::KernelInterfaceWrite PreviousWrite;
    Interfaces::KernelInterfaceSeek PreviousSeek;
    Interfaces::KernelInterfaceClose PreviousClose;
    KernelCodecsRedirects* Redirects;
    bool Ended = false;

    // The file operations. Open passes mode and access on to the file stream as they are; share
    // codes have no counterpart on POSIX and are ignored. A stream from Open belongs to the caller
    // until it passes it to Close.
    static KernelStream* Open(const std::string& name, int32_t mode, int32_t access, int32_t share);
    static uint32_t Read(KernelStream* stream, uint8_t* buffer, int32_t count);
    static uint32_t Write(KernelStream* stream, const uint8_t* buffer, int32_t count);
    static int64_t Seek(KernelStream* stream, int64_t offset, int32_t origin);
    static void Close(KernelStream* stream);

private:
    void PutBack() noexcept;
};

} // namespace Pixmora::Kernel::Codecs
