#pragma once

#include <cstddef>

namespace PixmoraTest {

// Makes the next nothrow array allocation of exactly `size` bytes fail, as if memory had run out.
void FailNextNothrowArray(size_t size);
// Whether the armed failure has happened.
bool NothrowArrayFailed();

} // namespace PixmoraTest
