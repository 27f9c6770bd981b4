// Replaces this test program's scalar new and delete (every form, on malloc and free, so that
// each allocation meets its own release also in the libraries it loads) and its nothrow array
// new, so that a test can take away one chosen allocation of the code under test. The array
// forms still pair with the runtime's array delete, which keeps the sanitizers' bookkeeping
// intact.

#include "FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> failSize{0};
std::atomic<int> failCountdown{0};
std::atomic<bool> failed{false};
// Set while the nothrow array form forwards, so that one allocation is counted once.
thread_local bool forwarding = false;

bool ShouldFail(size_t size) {
    if (forwarding || size == 0 || failSize.load() != size) {
        return false;
    }
    if (failCountdown.fetch_sub(1) != 1) {
        return false;
    }
    failSize = 0;
    failed = true;
    return true;
}

} // namespace

namespace PixmoraTest {

void FailAllocation(size_t size, int nth) {
    failed = false;
    failCountdown = nth;
    failSize = size;
}

bool AllocationFailed() {
    failSize = 0;
    return failed.exchange(false);
}

} // namespace PixmoraTest

void* operator new(std::size_t size) {
    if (ShouldFail(size)) {
        throw std::bad_alloc();
    }
    void* memory = std::malloc(size != 0 ? size : 1);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (ShouldFail(size)) {
        return nullptr;
    }
    return std::malloc(size != 0 ? size : 1);
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (ShouldFail(size)) {
        return nullptr;
    }
    forwarding = true;
    void* memory = nullptr;
    try {
        memory = ::operator new[](size);
    } catch (...) {
        memory = nullptr;
    }
    forwarding = false;
    return memory;
}
