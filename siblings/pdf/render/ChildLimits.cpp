#include "siblings/pdf/render/ChildLimits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

// gs opens its input, its output, a few resource and font files at a time; 32 leaves room while
// keeping a program from holding many files open.
constexpr rlim_t kOpenFiles = 32;
// Room in a file beyond the page's PPM, for the interpreter's own band lists and scratch files.
constexpr uint64_t kFileMargin = uint64_t{4} << 20;
// Longer than any time limit the settings allow: a year.
constexpr double kMostSeconds = 365.0 * 24 * 3600;

uint64_t Add(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max()
                                                        : a + b;
}

rlim_t Limit(uint64_t value) {
    // RLIM_INFINITY is the largest rlim_t; a saturated sum means no limit, which only a memory
    // setting near 2^64 could ask for.
    return static_cast<rlim_t>(std::min<uint64_t>(value, RLIM_INFINITY));
}

// Lowers one limit; never asks for more than the hard limit the process already has, which only a
// privileged process could raise.
bool Lower(int resource, rlim_t soft, rlim_t hard) {
    rlimit current{};
    if (::getrlimit(resource, &current) != 0) {
        return false;
    }
    if (current.rlim_max != RLIM_INFINITY) {
        hard = std::min(hard, current.rlim_max);
    }
    const rlimit wanted{std::min(soft, hard), hard};
    return ::setrlimit(resource, &wanted) == 0;
}

} // namespace

uint64_t PpmBytes(uint32_t width, uint32_t height) {
    // "P6\n" width " " height "\n255\n" is under 32 bytes.
    return Add(uint64_t{width} * height * 3, 32);
}

ChildLimits LimitsFor(uint64_t memoryLimit, uint32_t width, uint32_t height, double seconds) {
    return LimitsFor(memoryLimit, width, height, seconds, PpmBytes(width, height), 0);
}

ChildLimits LimitsFor(uint64_t memoryLimit, uint32_t width, uint32_t height, double seconds,
                      uint64_t outputBytes, uint64_t drawingBytes) {
    ChildLimits limits;
    // gs holds the page as rows of 24-bit pixels padded to 8 bytes, and may keep a second copy
    // while it writes the file.
    const uint64_t row = (uint64_t{width} * 3 + 7) / 8 * 8;
    const uint64_t bitmap = row * height;
    limits.addressSpace = Limit(Add(Add(memoryLimit, drawingBytes), Add(bitmap, bitmap)));
    if (!std::isfinite(seconds) || seconds <= 0) {
        seconds = 1;
    }
    limits.cpuSeconds = static_cast<rlim_t>(std::ceil(std::min(seconds, kMostSeconds)));
    limits.fileSize = Limit(Add(outputBytes, kFileMargin));
    limits.openFiles = kOpenFiles;
    return limits;
}

bool ApplyLimits(const ChildLimits& limits) {
    // Past the soft CPU limit gs gets SIGXCPU (and dies of it); the hard one kills it for sure.
    return Lower(RLIMIT_AS, limits.addressSpace, limits.addressSpace) &&
           Lower(RLIMIT_CPU, limits.cpuSeconds, limits.cpuSeconds + 1) &&
           Lower(RLIMIT_FSIZE, limits.fileSize, limits.fileSize) &&
           Lower(RLIMIT_NOFILE, limits.openFiles, limits.openFiles) && Lower(RLIMIT_CORE, 0, 0);
}

} // namespace Pixmora::Kernel::Codecs::Siblings
