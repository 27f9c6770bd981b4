#include "kernel/PageAdvice.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace Pixmora::Kernel {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kMostHugeBlock = size_t{16} << 20;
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

void LargeBlockFree::operator()(uint8_t* block) const {
    if (huge) {
        ::operator delete[](block, std::align_val_t{kHugePage});
    } else {
        delete[] block;
    }
}

LargeBlock AllocateLargeBlock(size_t bytes) {
    // Past a few huge pages the faults saved are a small part of the work on the block, and
    // many huge pages at once must come from large free blocks, which a virtual machine that
    // hands its free memory back to the host maps again slowly (a 100 MB file's block, just
    // after another process freed as much, cost twice its reading).
    if (bytes < kHugePage || bytes > kMostHugeBlock) {
        return LargeBlock(new (std::nothrow) uint8_t[bytes], LargeBlockFree{false});
    }
    // Whole huge pages over the block's 2 MiB parts; the rest, less than one, in small pages.
    const size_t whole = bytes & ~(kHugePage - 1);
    auto* block =
        static_cast<uint8_t*>(::operator new[](bytes, std::align_val_t{kHugePage}, std::nothrow));
    if (block != nullptr) {
        madvise(block, whole, MADV_HUGEPAGE);
    }
    return LargeBlock(block, LargeBlockFree{true});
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
