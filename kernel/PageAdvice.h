#pragma once

#include "host/LargeBlock.h"

#include <cstddef>
#include <cstdint>

namespace Pixmora::Kernel {

// Advice to the system on fresh memory that is about to be written whole (a bitmap's pixels,
// the bytes a file reading keeps). Both are hints: a system that refuses them changes nothing
// but the speed.

// Asks for transparent huge pages over the 2 MiB-aligned inside of a large block, where the
// system offers them on request: the pages are then zeroed and mapped 2 MiB at a time rather
// than 4 KiB, which for a 16 MiB bitmap saves some four thousand page faults in the zero fill
// and as many unmappings when it is freed.
void AdviseHugePages(uint8_t* block, size_t bytes);
// (host/LargeBlock.h, implemented here: large blocks allocated for huge pages.)

// Maps the whole pages of [block, block + bytes) in one call before they are written: a fault
// for each page of a fresh buffer, taken inside a read or a zero fill, costs several times more
// (a megabyte costs about a quarter of a millisecond less). Small ranges, and ranges whose last
// page is mapped already (memory used before), are left alone.
void PrefaultForWriting(uint8_t* block, size_t bytes);

} // namespace Pixmora::Kernel
