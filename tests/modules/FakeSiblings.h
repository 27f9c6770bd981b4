#pragma once

// How a test reaches the fake sibling modules of tests/modules. The kernel's loader opens a
// module once per path and never closes it; dlopen of the same path here gives the same module,
// so a test can steer a recording sibling before the codec loads it and read what it recorded.

#include "tests/modules/FakeSiblingState.h"

#include <cctype>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace Pixmora::Tests {

// The directory of a variant: "recording", "notype", "notcodec" or "empty".
inline std::string FakeCodecDirectory(const std::string& variant) {
    return std::string(PIXMORA_BINARY_DIR) + "/test-codecs/" + variant;
}

// Makes the kernel look for codec modules in the variant's directory; takes effect for every
// load attempt from now on.
inline void UseFakeCodecs(const std::string& variant) {
    ::setenv("PIXMORA_CODEC_PATH", FakeCodecDirectory(variant).c_str(), 1);
}

// "TIF" -> ".../test-codecs/<variant>/Pixmora.Codecs.Tif.so".
inline std::string FakeModulePath(const std::string& variant, const std::string& sibling) {
    std::string file = "Pixmora.Codecs.";
    for (size_t i = 0; i < sibling.size(); ++i) {
        const auto c = static_cast<unsigned char>(sibling[i]);
        file += static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return FakeCodecDirectory(variant) + "/" + file + ".so";
}

// The recording sibling "PDF", "TIF" or "WMF" of the recording variant, loaded if need be; null
// when the module cannot be opened.
inline SiblingState* RecordingSibling(const std::string& sibling) {
    void* module = ::dlopen(FakeModulePath("recording", sibling).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        return nullptr;
    }
    using StateFunction = SiblingState* (*)();
    auto state = reinterpret_cast<StateFunction>(::dlsym(module, PIXMORA_FAKE_STATE_SYMBOL));
    return state != nullptr ? state() : nullptr;
}

// Clears what a recording sibling recorded and makes it accept again.
inline void ResetSibling(SiblingState& state) {
    std::lock_guard lock(state.mutex);
    state.result = 1;
    state.throws = false;
    state.readLimit = 64;
    state.totalPages = 1;
    state.calls.clear();
}

// The recording siblings "PDF", "TIF" and "WMF", each reset; fewer than three when a module
// cannot be opened.
inline std::vector<SiblingState*> ResetRecordingSiblings() {
    std::vector<SiblingState*> states;
    for (const char* name : {"PDF", "TIF", "WMF"}) {
        if (SiblingState* state = RecordingSibling(name); state != nullptr) {
            ResetSibling(*state);
            states.push_back(state);
        }
    }
    return states;
}

} // namespace Pixmora::Tests
