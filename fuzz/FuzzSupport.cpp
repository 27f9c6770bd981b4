/*
 * Prepares the process for fuzzing and gives the targets their steerable siblings and their way to
 * abort. LLVMFuzzerInitialize runs Initialize, which limits the pixels and fills the siblings
 * table; LLVMFuzzerTestOneInput then hands each input to RunInput. Sibling calls Initialize
 * itself, so Steer works even when no entry point ran first. The table is written only inside the
 * call_once.
 */
#include "fuzz/FuzzSupport.h"

#include "delegate/Delegation.h"
#include "host/KernelCodecs.h"
#include "kernel/KernelSettings.h"
#include "tests/modules/FakeSiblingState.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <optional>

namespace Pixmora::Fuzz {

namespace {

// Indexed by filter slot: Steer(1, ...) reaches "TIF", so a reordering here would steer the wrong
// sibling.
const char* const SIBLING_NAMES[Kernel::Codecs::EPS_FILTER_COUNT] = {"PDF", "TIF", "WMF"};

// The module the codec will load for `name`, opened the same way, so both see one module and
// one SiblingState; null when it is not a recording sibling.
Tests::SiblingState* OpenSibling(const char* name) {
    const std::optional<std::string> path =
        Kernel::Codecs::KernelCodecs::BuildCodecAssemblyName(name, true, false);
    if (!path) {
        return nullptr;
    }
    // The handle is never closed, which keeps the returned state pointer valid for the life of the
    // process.
    void* module = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        return nullptr;
    }
    using StateFunction = Tests::SiblingState* (*)();
    auto state = reinterpret_cast<StateFunction>(::dlsym(module, PIXMORA_FAKE_STATE_SYMBOL));
    return state != nullptr ? state() : nullptr;
}

Tests::SiblingState* siblings[Kernel::Codecs::EPS_FILTER_COUNT] = {};

} // namespace

void Initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        Kernel::KernelSettings::SetMaxPixels(FUZZ_MAX_PIXELS);
        ::setenv("PIXMORA_CODEC_PATH", PIXMORA_FUZZ_SIBLING_DIR, 0);
        for (int32_t i = 0; i < Kernel::Codecs::EPS_FILTER_COUNT; ++i) {
            siblings[i] = OpenSibling(SIBLING_NAMES[i]);
            if (siblings[i] == nullptr) {
                std::fprintf(stderr,
                             "fuzz: no recording sibling %s in %s; build pixmora_fake_siblings\n",
                             SIBLING_NAMES[i], std::getenv("PIXMORA_CODEC_PATH"));
                std::abort();
            }
        }
    });
}

void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz: invariant broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

CheckedRedirects::CheckedRedirects(Kernel::MemoryFileSystem& files)
    : CountingRedirects(Kernel::MemoryRedirects(files)) {
    knownStreamsOnly = true;
    // The place reported is this line for every misuse; only the text in what tells them apart.
    onMisuse = [](const char* what) { Fail(what, __FILE__, __LINE__); };
}

Tests::SiblingState& Sibling(int32_t filter) {
    Initialize();
    // filter must lie in 0 to EPS_FILTER_COUNT - 1.
    return *siblings[filter];
}

void Steer(int32_t filter, SiblingAnswer answer) {
    Tests::SiblingState& state = Sibling(filter);
    std::lock_guard lock(state.mutex);
    state.calls.clear();
    // Assigned on every call, so a Throw steered for one input doesn't carry over to the next.
    state.throws = answer == SiblingAnswer::Throw;
    switch (answer) {
    case SiblingAnswer::Accept:
        state.result = 1;
        break;
    case SiblingAnswer::Reject:
        state.result = 0;
        break;
    case SiblingAnswer::Fail:
    case SiblingAnswer::Throw:
        state.result = -7; // a failure code of the sibling's own
        break;
    }
}

bool IsSiblingError(const std::exception& error) {
    // 13 is the length of the prefix with its trailing space; whatever follows it may differ.
    return std::strncmp(error.what(), "fake sibling ", 13) == 0;
}

} // namespace Pixmora::Fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Pixmora::Fuzz::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return Pixmora::Fuzz::RunInput(data, size);
}
