/*
 * Pins down a small printf-like formatter from both sides. One test runs a table of templates and
 * checks the text and the returned length; the other makes calls that must be refused with -1
 * instead of being cut to fit.
 */
#include "format/LineFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using Pixmora::Kernel::Codecs::EpsFormatLine;

TEST(EpsFormatLine, ExpandsPercentSignsAndNumbers) {
    struct Case {
        const char* format;
        std::initializer_list<int64_t> values;
        const char* text;
    };
    const Case cases[] = {
        {"%%%%TemplateBox:0 0 %u %u\r\n", {640, 480}, "%%TemplateBox:0 0 640 480\r\n"},
        {"%%%%BoundingBox: 0 0 %d %d\r\n", {0, 0}, "%%BoundingBox: 0 0 0 0\r\n"},
        {"/width %u def\r\n", {2147483647}, "/width 2147483647 def\r\n"},
        {"/height %u def\r\n", {-1}, "/height 4294967295 def\r\n"}, // as printf's %u would
        {"%d", {-2147483647 - 1}, "-2147483648"},
        {"no conversion", {}, "no conversion"},
    };
    for (const Case& c : cases) {
        char out[130];
        const int32_t length = EpsFormatLine(out, sizeof out, c.format, c.values);
        EXPECT_EQ(std::string(out), c.text);
        // The length counts characters without the terminating NUL: "no conversion" answers 13,
        // though 14 bytes are written.
        EXPECT_EQ(length, static_cast<int32_t>(std::string(c.text).size()));
    }
}

TEST(EpsFormatLine, RefusesWhatDoesNotFitOrIsNotATemplate) {
    // Eight bytes hold seven characters and the NUL, so the limit lies between the second and
    // third calls below.
    char out[8];
    EXPECT_EQ(EpsFormatLine(out, sizeof out, "/w %u", {1234567}), -1); // 10 bytes for 8
    EXPECT_EQ(EpsFormatLine(out, sizeof out, "1234567", {}), 7);       // exactly fits
    EXPECT_EQ(EpsFormatLine(out, sizeof out, "12345678", {}), -1);     // one byte too many
    EXPECT_EQ(EpsFormatLine(out, sizeof out, "%s", {1}), -1);          // another conversion
    EXPECT_EQ(EpsFormatLine(out, sizeof out, "%u %u", {1}), -1);       // a value missing
    EXPECT_EQ(EpsFormatLine(out, sizeof out, "50%", {}), -1);          // a lone percent
    EXPECT_EQ(EpsFormatLine(out, 0, "x", {}), -1);
}

} // namespace
