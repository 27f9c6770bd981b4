#pragma once

#include <cstddef>

namespace PixmoraTest {

// Makes the `nth` allocation of exactly `size` bytes from now on fail, as if memory had run
// out: the nothrow array form answers null, the throwing form raises std::bad_alloc. Allocations
// of other sizes go on as usual.
void FailAllocation(size_t size, int nth = 1);
// Whether the armed failure has happened; disarms it.
bool AllocationFailed();

} // namespace PixmoraTest
