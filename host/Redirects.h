#pragma once

#include "host/Export.h"
#include "host/KernelObject.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Pixmora::Kernel::Codecs::Interfaces {

// (name, mode, access, share) -> a stream that belongs to the caller until Close, or null.
using KernelInterfaceOpen = std::function<KernelStream*(const std::string& name, int32_t mode,
                                                        int32_t access, int32_t share)>;
// (stream, buffer, count) -> bytes moved; fewer than count at the end of the stream or on failure.
using KernelInterfaceRead =
    std::function<uint32_t(KernelStream* stream, uint8_t* buffer, int32_t count)>;
using KernelInterfaceWrite =
    std::function<uint32_t(KernelStream* stream, const uint8_t* buffer, int32_t count)>;
// (stream, offset, origin) -> the new position; origin 0 start, 1 current, 2 end.
using KernelInterfaceSeek =
    std::function<int64_t(KernelStream* stream, int64_t offset, int32_t origin)>;
using KernelInterfaceClose = std::function<void(KernelStream* stream)>;

} // namespace Pixmora::Kernel::Codecs::Interfaces

namespace Pixmora::Kernel::Codecs {

// Open modes, access and share codes of KernelInterfaceOpen.
inline constexpr int32_t OPEN_MODE_CREATE = 2; // create, or cut an existing file to length 0
inline constexpr int32_t OPEN_MODE_OPEN = 3;   // open an existing file
inline constexpr int32_t ACCESS_READ = 1;
inline constexpr int32_t ACCESS_READ_WRITE = 3;
inline constexpr int32_t SHARE_READ = 1;
inline constexpr int32_t SHARE_WRITE = 2;

inline constexpr int32_t SEEK_FROM_START = 0;
inline constexpr int32_t SEEK_FROM_CURRENT = 1;
inline constexpr int32_t SEEK_FROM_END = 2;

// The five replaceable stream operations a codec reads and writes through. Replacing one is
// assigning it; a record refers to its set, it does not own it.
struct KernelCodecsRedirects {
    Interfaces::KernelInterfaceOpen Open;
    Interfaces::KernelInterfaceRead Read;
    Interfaces::KernelInterfaceWrite Write;
    Interfaces::KernelInterfaceSeek Seek;
    Interfaces::KernelInterfaceClose Close;
};

// The kernel's operations on real files of the file system, for a codec that must put a file
// there by name. Open passes mode and access on as they are (share codes have no counterpart on
// POSIX and are ignored); Write hands its bytes to the file before it returns, so its count
// tells what reached the file; Close releases the stream. Implemented by the kernel.
PXM_API KernelCodecsRedirects FileSystemOperations();

} // namespace Pixmora::Kernel::Codecs
