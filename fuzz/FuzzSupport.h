#pragma once

// What every fuzz target shares: the process set-up, a checked redirect set over in-memory
// files, and the steering of the recording fake siblings (tests/modules).

#include "host/Redirects.h"
#include "kernel/Streams.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <typeinfo>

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

// A redirect set over `files` that knows every stream it opened: a Close of a stream it did not
// open, or closed already, aborts at once (it would free the stream twice). Make one per input.
class CheckedRedirects {
public:
    explicit CheckedRedirects(Kernel::MemoryFileSystem& files);
    ~CheckedRedirects();
    CheckedRedirects(const CheckedRedirects&) = delete;
    CheckedRedirects& operator=(const CheckedRedirects&) = delete;

    Kernel::Codecs::KernelCodecsRedirects set;

    // Whether the set holds the five operations it was made with (a window or file redirections
    // left installed would show as operations of another type).
    bool HoldsOwnOperations() const;
    bool IsOpen(Kernel::KernelStream* stream) const { return open_.count(stream) != 0; }
    size_t OpenStreams() const { return open_.size(); }

private:
    Kernel::Codecs::KernelCodecsRedirects inner_;
    std::set<Kernel::KernelStream*> open_;
    const std::type_info* types_[5] = {};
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
