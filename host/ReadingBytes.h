#pragma once

#include "host/Export.h"
#include "host/KernelObject.h"

#include <cstddef>
#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Up to `count` bytes of the file that `stream` reads, from where the stream stands (a window
// over a section has placed it there through its set's Seek), where the kernel's one reading of
// the file (host/ReadingSerial.h) holds them in memory: a pointer to them, with their number in
// `got` (fewer than `count` only at the end of the file), valid as long as `stream` is open. The
// stream does not move. Null when they are not held so (not such a view, a file larger than what
// a reading keeps, a failed read): the stream's Read gives them then. Implemented by the kernel.
PXM_API const uint8_t* ReadingBytes(KernelStream* stream, size_t count, size_t& got);

} // namespace Pixmora::Kernel::Codecs
