#pragma once

#include "host/Export.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Pixmora::Kernel {

// Memory for a large block that is written whole once (a file's kept bytes, a decoded picture):
// from 2 MiB to 16 MiB, aligned to huge pages, its whole 2 MiB parts advised so where the system
// offers transparent huge pages on request, so that a block of a few megabytes is zeroed and mapped
// 2 MiB at a time rather than taking a fault for every 4 KiB page (the rest, less than 2 MiB,
// takes small pages: a huge page for it would be zeroed whole); a plain allocation otherwise.
// The bytes are not initialised. Implemented by the kernel.
struct PXM_API LargeBlockFree {
    bool huge = false;
    void operator()(uint8_t* block) const;
};
using LargeBlock = std::unique_ptr<uint8_t[], LargeBlockFree>;

// Null when there is no memory.
PXM_API LargeBlock AllocateLargeBlock(size_t bytes);

} // namespace Pixmora::Kernel
