/*
 * Checks the texts that belong to result codes: each listed code must return its own constant's
 * name and a description shared with no other listed code. Codes outside the list still get a
 * fixed name and some text, so callers can print any value.
 */
#include "host/Results.h"
#include "kernel/ResultNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace Pixmora::Kernel {
namespace {

// A newly added code is covered only once it has a row in this table.
TEST(ResultNames, EveryCodeHasItsOwnNameAndDescription) {
    struct Case {
        int32_t code;
        const char* name;
    } cases[] = {
        {RESULT_SUCCESS, "RESULT_SUCCESS"},
        {RESULT_NOT_RECOGNISED, "RESULT_NOT_RECOGNISED"},
        {RESULT_NO_MEMORY, "RESULT_NO_MEMORY"},
        {RESULT_FILE_WRITE, "RESULT_FILE_WRITE"},
        {RESULT_FILE_READ, "RESULT_FILE_READ"},
        {RESULT_FORMAT, "RESULT_FORMAT"},
        {RESULT_FILE_OPEN, "RESULT_FILE_OPEN"},
        {RESULT_INVALID_PARAMETER, "RESULT_INVALID_PARAMETER"},
        {RESULT_FILE_CREATE, "RESULT_FILE_CREATE"},
        {RESULT_BITS_PER_PIXEL, "RESULT_BITS_PER_PIXEL"},
        {RESULT_PDF_CODEC_MISSING, "RESULT_PDF_CODEC_MISSING"},
        {RESULT_TIF_CODEC_MISSING, "RESULT_TIF_CODEC_MISSING"},
        {RESULT_WMF_CODEC_MISSING, "RESULT_WMF_CODEC_MISSING"},
        {RESULT_NOT_SUPPORTED, "RESULT_NOT_SUPPORTED"},
        {RESULT_TIMEOUT, "RESULT_TIMEOUT"},
        {RESULT_CODEC_MISSING, "RESULT_CODEC_MISSING"},
        {RESULT_RENDERER, "RESULT_RENDERER"},
        {RESULT_RENDERER_DISABLED, "RESULT_RENDERER_DISABLED"},
    };
    // A set drops duplicates, so two codes sharing a description leave fewer than the 18 entries
    // expected at the end.
    std::set<std::string> descriptions;
    for (const Case& c : cases) {
        EXPECT_STREQ(ResultName(c.code), c.name);
        descriptions.insert(ResultDescription(c.code));
    }
    EXPECT_EQ(descriptions.size(), std::size(cases));
}

TEST(ResultNames, UnknownCodes) {
    // The extreme values would fall far outside any table if a code were used directly as an
    // index.
    for (int32_t code : {2, -2, -1000, INT32_MIN, INT32_MAX}) {
        EXPECT_STREQ(ResultName(code), "RESULT_UNKNOWN") << code;
        // Wrapped in std::string so that the text is compared, not the pointers.
        EXPECT_NE(std::string(ResultDescription(code)), "") << code;
    }
}

} // namespace
} // namespace Pixmora::Kernel
