// info: the plain line and the JSON object of each file.

#include "CommandRunner.h"
#include "ImageFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace PixmoraTest {
namespace {

// The members of a flat JSON object, each value as its raw text; nothing when the text is not
// one object of strings, numbers and nulls.
std::optional<std::vector<std::pair<std::string, std::string>>> Members(const std::string& text) {
    // A repeated key would give two entries, since the vector keeps pairs in the order read; the
    // key-order check below relies on that order.
    std::vector<std::pair<std::string, std::string>> members;
    size_t i = 0;
    // Returns npos when there is no opening quote at start, when the text runs out before a
    // closing one, or when a raw control byte stands inside. Callers must test for npos before
    // using the result as an index.
    const auto stringEnd = [&](size_t start) -> size_t { // the index after the closing quote
        if (start >= text.size() || text[start] != '"') {
            return std::string::npos;
        }
        for (size_t j = start + 1; j < text.size(); ++j) {
            // Steps over the byte after a backslash, so in "a\"b" the middle quote does not end
            // the string.
            if (text[j] == '\\') {
                ++j;
            } else if (text[j] == '"') {
                return j + 1;
            } else if (static_cast<unsigned char>(text[j]) < 0x20) {
                return std::string::npos;
            }
        }
        return std::string::npos;
    };
    // The index moves past the brace only once the text is known not to be empty; from here i
    // stands on the first key or on the closing brace.
    if (text.empty() || text[i++] != '{') {
        return std::nullopt;
    }
    while (i < text.size() && text[i] != '}') {
        // The first member has no comma before it, and the short circuit then leaves i where it
        // is. For later members i++ eats the comma; a trailing one, as in {"a":1,}, fails next
        // because no key follows.
        if (!members.empty() && text[i++] != ',') {
            return std::nullopt;
        }
        const size_t keyEnd = stringEnd(i);
        if (keyEnd == std::string::npos || keyEnd >= text.size() || text[keyEnd] != ':') {
            return std::nullopt;
        }
        // Takes the key without its quotes and with escapes left as written. In {"a":1} i is 1 and
        // keyEnd is 4, so one character is taken from index 2.
        std::string key = text.substr(i + 1, keyEnd - i - 2);
        i = keyEnd + 1;
        size_t valueEnd = i;
        if (i < text.size() && text[i] == '"') {
            valueEnd = stringEnd(i);
        } else if (i < text.size() && (text[i] == '[' || text[i] == '{')) {
            // An array or object: to its matching bracket, strings skipped whole.
            int depth = 0;
            // The first turn counts the opening bracket, so depth is 1 before the zero test is
            // first made. For [0,[1]] it goes 1, 2, 1, 0 and the value ends after the last
            // bracket. If the text runs out first, i lands on its end and the closing check
            // refuses it.
            while (valueEnd < text.size()) {
                const char c = text[valueEnd];
                // Brackets inside a string must not change depth, and continue skips the count for
                // the string just passed.
                if (c == '"') {
                    valueEnd = stringEnd(valueEnd);
                    if (valueEnd == std::string::npos) {
                        return std::nullopt;
                    }
                    continue;
                }
                depth += (c == '[' || c == '{') ? 1 : (c == ']' || c == '}') ? -1 : 0;
                ++valueEnd;
                if (depth == 0) {
                    break;
                }
            }
        } else {
            // A number or null runs to the next comma or brace; its spelling is not checked here,
            // so tests look at the raw text themselves.
            while (valueEnd < text.size() && text[valueEnd] != ',' && text[valueEnd] != '}') {
                ++valueEnd;
            }
        }
        // npos comes from a string value without its end; an end equal to i means an empty value,
        // as in {"a":}.
        if (valueEnd == std::string::npos || valueEnd == i) {
            return std::nullopt;
        }
        members.emplace_back(std::move(key), text.substr(i, valueEnd - i));
        i = valueEnd;
    }
    // The loop stops at a closing brace or at the end of the text. Only a brace that is the last
    // character passes, so both a cut object and trailing text give nothing, while {} gives an
    // empty list.
    if (i + 1 != text.size()) {
        return std::nullopt;
    }
    return members;
}

// GoogleTest builds a new fixture for each test, so files one test writes in dir are not there for
// the next.
class Info : public ::testing::Test {
protected:
    // Uses EXPECT because the ASSERT macros return from the function, which a constructor does not
    // allow. A failed convert is therefore reported, but the test body still runs, without a good
    // pic.eps.
    Info() {
        dir.Write("pic.pgm", Pgm(100, 50, Gradient(100, 50)));
        EXPECT_EQ(RunCommand({"convert", "pic.pgm", "pic.eps"}, dir.Path()).status, 0);
        dir.Write("words.txt", "no picture here\n");
    }
    TempDir dir;
};

TEST_F(Info, JsonObjectOfAnEpsTheCommandWrote) {
    const CommandResult r = RunCommand({"info", "--json", "pic.eps"}, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Must stop the test here: with empty output, size() - 1 below would wrap around.
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1); // one object on one line
    const auto members = Members(r.out.substr(0, r.out.size() - 1));
    ASSERT_TRUE(members.has_value()) << r.out;
    std::vector<std::string> keys;
    for (const auto& [key, value] : *members) {
        keys.push_back(key);
    }
    // The description under FILEINFO's names (kept one release), then under snake_case keys,
    // then what the file's comments tell.
    EXPECT_EQ(keys, (std::vector<std::string>{"file",
                                              "result",
                                              "codec",
                                              "Format",
                                              "Width",
                                              "Height",
                                              "BitsPerPixel",
                                              "SizeMem",
                                              "TotalPages",
                                              "Compression",
                                              "result_name",
                                              "format",
                                              "width",
                                              "height",
                                              "bits_per_pixel",
                                              "size_mem",
                                              "total_pages",
                                              "compression",
                                              "color_space",
                                              "dpi",
                                              "dos_eps",
                                              "bounding_box",
                                              "hires_bounding_box",
                                              "dsc",
                                              "previews"}));
    // Looks values up by position in the key list above, so 4 is Width and 9 is Compression; a key
    // added in the middle shifts these indexes. Strings come back with their quotes.
    const auto value = [&](size_t i) { return (*members)[i].second; };
    EXPECT_EQ(value(0), "\"pic.eps\"");
    EXPECT_EQ(value(1), "1");
    EXPECT_EQ(value(2), "\"EPS\"");
    EXPECT_EQ(value(3), "16");
    EXPECT_EQ(value(4), "100");
    EXPECT_EQ(value(5), "50");
    EXPECT_EQ(value(6), "8");
    // SizeMem and TotalPages are checked for form alone: at least one digit, and nothing but
    // digits and minus signs.
    for (size_t i : {7u, 8u}) {
        EXPECT_NE(value(i).find_first_of("0123456789"), std::string::npos) << keys[i];
        EXPECT_EQ(value(i).find_first_not_of("-0123456789"), std::string::npos) << keys[i];
    }
    EXPECT_EQ(value(9).front(), '"');
}

// An unrecognised file is still an answer: the object goes to standard output with result 0 and a
// null codec, standard error stays empty, and the exit status is 1.
TEST_F(Info, JsonObjectOfAFileNotRecognised) {
    const CommandResult r = RunCommand({"info", "--json", "words.txt"}, dir.Path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(R"({"file":"words.txt","result":0,"codec":null,"Format":)"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.err, "");
}

TEST_F(Info, OneJsonLinePerFileInOrder) {
    const CommandResult r =
        RunCommand({"info", "pic.eps", "--json", "words.txt", "missing.eps"}, dir.Path());
    // The missing file's 2 is the status of the whole run, over the 1 that words.txt gives alone.
    EXPECT_EQ(r.status, 2);
    std::vector<std::string> lines;
    // Cuts at newlines and drops whatever follows the last one, so a final object without its
    // newline would make the count below fall short.
    for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(r.out.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 3u) << r.out;
    // rfind with position 0 can match only at the start, which makes it a prefix test; the rest of
    // the line is left open.
    EXPECT_EQ(lines[0].rfind(R"({"file":"pic.eps","result":1,)", 0), 0u);
    EXPECT_EQ(lines[1].rfind(R"({"file":"words.txt","result":0,"codec":null,)", 0), 0u);
    EXPECT_EQ(lines[2].rfind(R"({"file":"missing.eps","result":-10,"codec":null,)", 0), 0u);
}

TEST_F(Info, FileNamesAreEscapedForJson) {
    // A tab, a control byte, a quote, a backslash, valid UTF-8 and a byte that is not UTF-8.
    const std::string name = "a\tb\x01\"q\\z\xc3\xa9\xff.eps";
    // The bytes are those of a good EPS file, so the run succeeds and the name is the one unusual
    // thing in it.
    dir.Write(name, dir.Read("pic.eps"));
    const CommandResult r = RunCommand({"info", "--json", name}, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(R"({"file":"a\tb\u0001\"q\\z)"
                          "\xc3\xa9"
                          R"(\ufffd.eps","result":1,)",
                          0),
              0u)
        << r.out;
}

// One run splits its answers: the description goes to standard output, the reason for the other
// file to standard error, and the status is 1.
TEST_F(Info, PlainLinesAndReasons) {
    const CommandResult r = RunCommand({"info", "pic.eps", "words.txt"}, dir.Path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("pic.eps: EPS, 100 x 50, 8 bits, format 16, ", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "pixmora-eps: words.txt: not recognised (RESULT_NOT_RECOGNISED 0)\n");
}

// The file is not created, so the name comes back in the error message. Both the escape byte and
// the bell byte are expected there as question marks, with the printable bytes between them kept.
TEST_F(Info, ControlBytesInNamesDoNotReachTheTerminal) {
    const std::string name = "evil\x1b]0;title\x07.eps";
    const CommandResult r = RunCommand({"info", name}, dir.Path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_NE(r.err.find("evil?]0;title?.eps"), std::string::npos) << r.err;
}

TEST_F(Info, CodecOptionAsksOnlyThatCodec) {
    const CommandResult r = RunCommand({"info", "--json", "--codec", "EPS", "pic.eps"}, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(R"("codec":"EPS")"), std::string::npos);
    // An unknown codec name fails even for a good file, with status 2, and the JSON object still
    // appears, carrying result -62.
    const CommandResult missing =
        RunCommand({"info", "--json", "--codec", "NOSUCH", "pic.eps"}, dir.Path());
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.out.find(R"("result":-62,"codec":null)"), std::string::npos) << missing.out;
}

} // namespace
} // namespace PixmoraTest
