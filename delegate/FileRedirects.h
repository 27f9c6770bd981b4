#pragma once

#include "host/KernelObject.h"
#include "host/Redirects.h"

#include <cstdint>
#include <string>

namespace Pixmora::Kernel::Codecs {

// Replaces all five operations of a redirect set with the kernel's operations on real files of
// the file system (FileSystemOperations), whatever the set did before, from construction until
// Dispose (or destruction, which puts the set right on any way out of its owner).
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

private:
    void PutBack() noexcept;
};

} // namespace Pixmora::Kernel::Codecs
