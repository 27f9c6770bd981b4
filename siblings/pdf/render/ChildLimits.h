#pragma once

#include <sys/resource.h>

#include <cstdint>

namespace Pixmora::Kernel::Codecs::Siblings {

// The resource limits the renderer runs under, worked out in the parent and set in the child
// between fork and exec. A PostScript program can ask for any amount of memory, time or disk;
// these make the kernel stop it instead of the machine suffering.
struct ChildLimits {
    rlim_t addressSpace = 0; // RLIMIT_AS: the memory setting plus the page's bitmap
    rlim_t cpuSeconds = 0;   // RLIMIT_CPU soft limit (SIGXCPU); the hard one a second later
    rlim_t fileSize = 0;     // RLIMIT_FSIZE: the PPM the page makes, plus a margin (SIGXFSZ)
    rlim_t openFiles = 0;    // RLIMIT_NOFILE: enough for gs, its input, output and fonts
};

// What a page of `width` x `height` pixels needs, with `memoryLimit` bytes for the interpreter
// itself and `seconds` of processor time (rounded up, at least one). Sums saturate.
ChildLimits LimitsFor(uint64_t memoryLimit, uint32_t width, uint32_t height, double seconds);

// The same for an output file of at most `outputBytes` instead of the PPM, and `drawingBytes`
// more address space for a page drawn larger than it is delivered.
ChildLimits LimitsFor(uint64_t memoryLimit, uint32_t width, uint32_t height, double seconds,
                      uint64_t outputBytes, uint64_t drawingBytes);

// The bytes of the binary PPM gs writes for the page: a header and three bytes a pixel.
uint64_t PpmBytes(uint32_t width, uint32_t height);

// Sets the limits and no core files. Async-signal-safe: for the child between fork and exec.
// False with errno set when the kernel refused one.
bool ApplyLimits(const ChildLimits& limits);

} // namespace Pixmora::Kernel::Codecs::Siblings
