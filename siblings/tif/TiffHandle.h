#pragma once

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings {

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// The bytes of a TIFF file held in memory, seen by libtiff through client procedures with a
// memory map: libtiff 4.5 refuses uncompressed tiled files when it cannot map them. libtiff's
// messages are swallowed; the codec reports failures only as result codes.
class MemoryTiff {
public:
    explicit MemoryTiff(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    MemoryTiff(const MemoryTiff&) = delete;
    MemoryTiff& operator=(const MemoryTiff&) = delete;

    // A libtiff handle over the bytes, null when libtiff refuses them. `maxSingleAlloc` bounds
    // each of libtiff's own allocations. The handle must not outlive this object.
    TiffPtr Open(uint64_t maxSingleAlloc);

private:
    static tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size);
    static tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size);
    static toff_t SeekProc(thandle_t handle, toff_t offset, int whence);
    static int CloseProc(thandle_t handle);
    static toff_t SizeProc(thandle_t handle);
    static int MapProc(thandle_t handle, void** base, toff_t* size);
    static void UnmapProc(thandle_t handle, void* base, toff_t size);

    std::vector<uint8_t> bytes_;
    uint64_t position_ = 0;
};

// Swallows a libtiff message; registered as the per-handle error and warning handler.
int SilentTiffHandler(TIFF* tiff, void* userData, const char* module, const char* format,
                      va_list args);

} // namespace Pixmora::Kernel::Codecs::Siblings
