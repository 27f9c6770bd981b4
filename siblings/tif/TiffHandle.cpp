/*
 * Lets libtiff read a TIFF from a byte vector as if it were a file. Open sets up silent message
 * handlers and an allocation limit, then passes the object itself as the client handle. The static
 * procedures cast that handle back and work on the shared `bytes_` and `position_`, so one object
 * serves one open handle at a time.
 */
#include "siblings/tif/TiffHandle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

} // namespace

// A non-zero answer tells libtiff the message is dealt with, so its global handler is not called
// as well.
int SilentTiffHandler(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

TiffPtr MemoryTiff::Open(uint64_t maxSingleAlloc) {
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (options == nullptr) {
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), SilentTiffHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), SilentTiffHandler, nullptr);
    // tmsize_t is signed: a limit above its maximum would turn negative in the cast, so it is
    // clamped first.
    const auto limit = static_cast<tmsize_t>(std::min<uint64_t>(
        maxSingleAlloc, static_cast<uint64_t>(std::numeric_limits<tmsize_t>::max())));
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), limit);
    position_ = 0;
    return TiffPtr(TIFFClientOpenExt("section", "r", static_cast<thandle_t>(this), ReadProc,
                                     WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc,
                                     options.get()));
}

tmsize_t MemoryTiff::ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
    auto* self = static_cast<MemoryTiff*>(handle);
    // A seek may leave the position past the end; this test keeps the subtraction below from
    // wrapping. At 90 of 100 bytes, a request for 20 answers 10.
    if (size <= 0 || self->position_ >= self->bytes_.size()) {
        return 0;
    }
    const uint64_t n =
        std::min<uint64_t>(static_cast<uint64_t>(size), self->bytes_.size() - self->position_);
    std::memcpy(buffer, self->bytes_.data() + self->position_, static_cast<size_t>(n));
    self->position_ += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t MemoryTiff::WriteProc(thandle_t, void*, tmsize_t) {
    return 0;
}

toff_t MemoryTiff::SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* self = static_cast<MemoryTiff*>(handle);
    // toff_t is unsigned; libtiff passes negative relative offsets as their two's complement.
    if (whence == SEEK_SET) {
        self->position_ = offset;
        return offset;
    }
    // Read back as signed: an offset of 2^64 - 4 from position 10 means -4 and lands on 6.
    const auto delta = static_cast<int64_t>(offset);
    int64_t base = 0;
    switch (whence) {
    case SEEK_CUR:
        base = static_cast<int64_t>(self->position_);
        break;
    case SEEK_END:
        base = static_cast<int64_t>(self->bytes_.size());
        break;
    default:
        return static_cast<toff_t>(-1);
    }
    // Refuses a target before the start or beyond int64_t, testing the latter without performing
    // the addition that would overflow.
    if ((delta < 0 && base + delta < 0) ||
        (delta > 0 && base > std::numeric_limits<int64_t>::max() - delta)) {
        return static_cast<toff_t>(-1);
    }
    self->position_ = static_cast<uint64_t>(base + delta);
    return self->position_;
}

int MemoryTiff::CloseProc(thandle_t) {
    return 0;
}

toff_t MemoryTiff::SizeProc(thandle_t handle) {
    return static_cast<MemoryTiff*>(handle)->bytes_.size();
}

// Hands out the vector's own storage without copying, so `bytes_` must not change while a handle
// is open. Unmapping therefore has nothing to release.
int MemoryTiff::MapProc(thandle_t handle, void** base, toff_t* size) {
    auto* self = static_cast<MemoryTiff*>(handle);
    *base = self->bytes_.data();
    *size = self->bytes_.size();
    return 1;
}

void MemoryTiff::UnmapProc(thandle_t, void*, toff_t) {}

} // namespace Pixmora::Kernel::Codecs::Siblings
