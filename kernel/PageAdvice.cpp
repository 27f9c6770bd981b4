#include "kernel/PageAdvice.h"

#include <sys/mman.h>
#include <unistd.h>

namespace Pixmora::Kernel {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Below this the call costs about what the faults it saves do.
constexpr size_t kPrefaultFrom = size_t{64} << 10;

} // namespace

void AdviseHugePages(uint8_t* block, size_t bytes) {
    if (bytes < 2 * kHugePage) {
        return;
    }
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (start + bytes) & ~(kHugePage - 1);
    if (end > first) {
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
}

void PrefaultForWriting(uint8_t* block, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    static const long pageSize = sysconf(_SC_PAGESIZE);
    if (bytes < kPrefaultFrom || pageSize <= 0) {
        return;
    }
    const auto page = static_cast<uintptr_t>(pageSize);
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = (start + page - 1) & ~(page - 1);
    const uintptr_t end = (start + bytes) & ~(page - 1);
    if (end <= first) {
        return;
    }
    // Memory the allocator hands out again (the next file of a batch) is mapped already, and
    // walking its pages would cost for nothing: its last page tells.
    unsigned char resident = 0;
    if (mincore(reinterpret_cast<void*>(end - page), page, &resident) == 0 && (resident & 1) != 0) {
        return;
    }
    // A kernel older than the advice answers EINVAL; the pages then fault as usual.
    (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}

} // namespace Pixmora::Kernel
