#pragma once

// What every fuzz target shares: the process set-up, a checked redirect set over in-memory
// files, and the steering of the recording fake siblings (tests/modules).

#include "host/Redirects.h"
#include "kernel/Streams.h"
#include "tests/support/CountingRedirects.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Pixmora::Tests {
struct SiblingState;
}

namespace Pixmora::Fuzz {

// The largest image the kernel allocates while fuzzing: 2^20 pixels, at most 4 MiB of bitmap
// and row buffer, far below the fuzzer's memory budget. A header that claims more is refused by
// the library, which is what the fuzzer must see. It also bounds the rows a small file can make
// the loader deliver (a million rows take about half a second under AddressSanitizer).
inline constexpr uint64_t FUZZ_MAX_PIXELS = uint64_t{1} << 20;

// The target's own work on one input, which each target's file defines: FuzzSupport.cpp holds
// libFuzzer's two entry points, which set the process up once and hand every input on to it.
int RunInput(const uint8_t* data, size_t size);

// Once per process: the pixel limit, and the recording fake siblings as the codec directory
// unless PIXMORA_CODEC_PATH names another.
void Initialize();

// Reports a broken invariant and aborts, which libFuzzer and the replay both count as a crash.
[[noreturn]] void Fail(const char* what, const char* file, int line);

#define PIXMORA_FUZZ_CHECK(condition)                                                              \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            ::Pixmora::Fuzz::Fail(#condition, __FILE__, __LINE__);                                 \
        }                                                                                          \
    } while (0)

// The tests' counting set over `files`, strict: a Close of a stream it did not open, or closed
// already, and any operation on such a stream abort at once (they would free or use a stream
// that is gone). Make one per input.
class CheckedRedirects : public Tests::CountingRedirects {
public:
    explicit CheckedRedirects(Kernel::MemoryFileSystem& files);
};

// How a recording sibling answers the next calls.
enum class SiblingAnswer { Accept, Reject, Fail, Throw };

// The recording sibling of slot `filter` (EPS_FILTER_PDF, _TIF, _WMF); aborts when it cannot
// be had, since the targets that use it would then test nothing.
Tests::SiblingState& Sibling(int32_t filter);
// Sets the sibling's answer and forgets what it recorded, so that memory stays flat.
void Steer(int32_t filter, SiblingAnswer answer);
// Whether `error` is what a recording sibling raises when it is told to throw.
bool IsSiblingError(const std::exception& error);

} // namespace Pixmora::Fuzz
