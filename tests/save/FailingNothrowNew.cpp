// Replaces the nothrow array new of this test program, so that a test can make the writer's one
// working buffer unavailable. Everything else allocates as usual through the throwing form,
// which keeps new[] and delete[] paired for the sanitizers.

#include "FailingNothrowNew.h"

#include <atomic>
#include <new>

namespace {
std::atomic<size_t> failSize{0};
std::atomic<bool> failed{false};
} // namespace

namespace PixmoraTest {

void FailNextNothrowArray(size_t size) {
    failed = false;
    failSize = size;
}

bool NothrowArrayFailed() {
    return failed;
}

} // namespace PixmoraTest

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    size_t expected = size;
    if (size != 0 && failSize.compare_exchange_strong(expected, 0)) {
        failed = true;
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
