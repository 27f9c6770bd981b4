#pragma once

// Shared by the delegation tests. The sibling table is process-wide and keeps what it loaded,
// so these tests rely on CTest running each test in a process of its own (gtest_discover_tests
// does): each test points PIXMORA_CODEC_PATH at the module variant it needs before the first
// load. A test that needs the table still empty skips when an earlier test in the same process
// has filled it (as when the executable runs all tests at once).

#include "delegate/FilterTable.h"
#include "host/Results.h"
#include "tests/modules/FakeSiblings.h"

#include <gtest/gtest.h>

namespace Pixmora::Tests {

inline bool SiblingTableEmpty() {
    for (auto& slot : Kernel::Codecs::FilterTable) {
        if (slot.pCodec.load() != nullptr) {
            return false;
        }
    }
    return true;
}

// Each way a recording sibling can end its call (SiblingState::Set), for every operation that
// calls one.
struct SiblingEnding {
    const char* name;
    int32_t result;
    bool throws;
};
inline const SiblingEnding SIBLING_ENDINGS[] = {
    {"accepts", Kernel::RESULT_SUCCESS, false},
    {"not recognised", Kernel::RESULT_NOT_RECOGNISED, false},
    {"format", Kernel::RESULT_FORMAT, false},
    {"its own code", -4242, false},
    {"positive", 77, false},
    {"throws", 0, true},
};

#define PIXMORA_REQUIRE_EMPTY_SIBLING_TABLE()                                                      \
    do {                                                                                           \
        if (!::Pixmora::Tests::SiblingTableEmpty()) {                                              \
            GTEST_SKIP() << "needs a process of its own: a sibling is loaded already";             \
        }                                                                                          \
    } while (false)

} // namespace Pixmora::Tests
