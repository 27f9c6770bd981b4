#include "kernel/Streams.h"

namespace Pixmora::Kernel {

// Anchors the stream's virtual table in the kernel library.
KernelStream::~KernelStream() = default;

} // namespace Pixmora::Kernel
