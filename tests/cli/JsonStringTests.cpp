#include "cli/JsonWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using PixmoraCli::JsonObject;
using PixmoraCli::JsonString;

TEST(JsonString, EscapesWhatJsonNeedsAndKeepsValidUtf8) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain.eps", R"("plain.eps")"},
        {"q\"b\\s/", R"("q\"b\\s/")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"},
        {"\xc3\xa9", "\"\xc3\xa9\""},                          // U+00E9
        {"\xe2\x82\xac", "\"\xe2\x82\xac\""},                  // U+20AC
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},          // U+1F600
        {"\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},          // U+10FFFF, the last one
        {"\xff", R"("\ufffd")"},                               // never in UTF-8
        {"\x80", R"("\ufffd")"},                               // a lone continuation byte
        {"\xc3", R"("\ufffd")"},                               // cut short at the end
        {"\xc3(", R"("\ufffd(")"},                             // cut short before ASCII
        {"\xc0\xaf", R"("\ufffd\ufffd")"},                     // an overlong '/'
        {"\xe0\x80\xaf", R"("\ufffd\ufffd\ufffd")"},           // another overlong
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},           // a surrogate, U+D800
        {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"}, // above U+10FFFF
        {"\xf5\x80", R"("\ufffd\ufffd")"},
        {"a\xe2\x82z", R"("a\ufffd\ufffdz")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonString(c.text), c.json);
    }
}

TEST(JsonObject, MembersInOrderOnOneLine) {
    JsonObject object;
    // The calls chain and add to the same object, as Text() below shows. An absent optional is
    // written as null, so the member remains.
    object.AddString("file", "x").AddNumber("result", -10).AddStringOrNull("codec", std::nullopt);
    object.AddStringOrNull("other", std::string("EPS"));
    EXPECT_EQ(object.Text(), R"({"file":"x","result":-10,"codec":null,"other":"EPS"})");
    EXPECT_EQ(JsonObject().Text(), "{}");
}

} // namespace
