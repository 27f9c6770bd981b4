// Large blocks: every byte of the size asked for is the caller's, large ones lie on huge-page
// boundaries, and each is freed the way it was allocated (the sanitizer builds check that).

#include "host/LargeBlock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Pixmora::Kernel {
namespace {

TEST(LargeBlock, HoldsWhatWasAskedForAndLargeOnesLieOnHugePages) {
    constexpr size_t kHuge = size_t{2} << 20;
    for (const size_t bytes :
         {size_t{1}, size_t{4096}, kHuge - 1, kHuge, kHuge + 1, 5 * kHuge + 12345}) {
        LargeBlock block = AllocateLargeBlock(bytes);
        ASSERT_NE(block, nullptr) << bytes;
        std::memset(block.get(), 0xA5, bytes);
        EXPECT_EQ(block[bytes - 1], 0xA5) << bytes;
        if (bytes >= kHuge) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % kHuge, 0u) << bytes;
        }
    }
}

} // namespace
} // namespace Pixmora::Kernel
