/*
 * Checks the two helpers that take a statement apart: EpsGetWord copies one blank-separated word,
 * and EpsParseNumber reads a word as a decimal number. They fit together on a matrix such as "[100
 * 0 0 50 0 50]", where the outer words keep their brackets and the number reader skips them.
 */
#include "host/Results.h"
#include "inspect/StatementScanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;

// Fills the buffer before each call, so a row that expects it back shows that the call copied
// nothing.
constexpr const char* UNTOUCHED = "untouched";

struct WordCase {
    std::string source;
    int32_t nWord;
    int32_t result;
    std::string word; // what the buffer holds afterwards
};

// Each single blank separates, so word n begins after blank n - 1: in "a  b" word 2 is the empty
// text between the blanks and word 3 is "b". Position -1 asks for the last word, while 0 and -2
// are refused.
TEST(EpsGetWord, TakesWordsByPosition) {
    const std::vector<WordCase> cases = {
        {"a b c", 1, 1, "a"},
        {"a b c", 2, 1, "b"},
        {"a b c", 3, 1, "c"},
        {"a b c", -1, 1, "c"},
        {"a  b", 2, 1, ""},
        {"a  b", 3, 1, "b"},
        {"a b", 3, -1, UNTOUCHED},
        {"a b", 0, -1, UNTOUCHED},
        {"a b", -2, -1, UNTOUCHED},
        {"a ", 2, -1, UNTOUCHED}, // the empty word at the very end has no start
        {"a ", -1, 1, ""},
        {" x", -1, 1, " x"}, // index 0 is never a separator
        {" x", 1, 1, ""},
        {" x", 2, 1, "x"},
        {"x", -1, 1, "x"},
        {"", -1, 1, UNTOUCHED}, // nothing to copy
        {"", 1, -1, UNTOUCHED},
        {"[width 0 0 height neg 0 height]", 7, 1, "height]"},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE("\"" + c.source + "\" word " + std::to_string(c.nWord));
        char word[EPS_WORD_SIZE];
        std::strcpy(word, UNTOUCHED);
        EXPECT_EQ(EpsGetWord(c.source.c_str(), word, c.nWord), c.result);
        EXPECT_EQ(std::string(word), c.word);
    }
}

TEST(EpsGetWord, CutsALongWordToTheBuffer) {
    const std::string longWord(150, 'w');
    for (const std::string& source : {longWord, "x " + longWord, longWord + " y"}) {
        for (int32_t nWord : {1, 2, -1}) {
            // A canary after the buffer shows that the copy stays inside it.
            struct {
                char word[EPS_WORD_SIZE];
                char canary[8];
            } out;
            std::memset(&out, 'C', sizeof out);
            const int32_t result = EpsGetWord(source.c_str(), out.word, nWord);
            // Not every combination exists: the long word alone has no word 2.
            if (result != 1) {
                continue;
            }
            const size_t length = std::strlen(out.word);
            EXPECT_LE(length, EPS_WORD_SIZE - 1);
            if (out.word[0] == 'w') {
                EXPECT_EQ(std::string(out.word), longWord.substr(0, EPS_WORD_SIZE - 1));
            }
            EXPECT_EQ(std::string(out.canary, sizeof out.canary), std::string(8, 'C'));
        }
    }
}

TEST(EpsGetWord, RefusesMissingTexts) {
    char word[EPS_WORD_SIZE] = {};
    EXPECT_EQ(EpsGetWord(nullptr, word, 1), RESULT_INVALID_PARAMETER);
    EXPECT_EQ(EpsGetWord("a", nullptr, 1), RESULT_INVALID_PARAMETER);
}

// Digits build up modulo 2^32 and the result is read as a signed value; a sign, point, blank or
// letter gives -1. In "[100" the bracket is passed over and the value grows through 1, 10 and 100;
// in "[]" nothing changes the starting 0.
TEST(EpsParseNumber, ReadsDecimalDigitsAndSkipsBrackets) {
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"[100", 100},
        {"50]", 50},
        {"[]", 0},
        {"", 0},
        {"0", 0},
        {"007", 7},
        {"-5", -1},
        {"1.5", -1},
        {"+5", -1},
        {"1 2", -1},
        {"width", -1},
        {"4294967297", 1},         // 2^32 + 1, modulo 2^32
        {"2147483648", INT32_MIN}, // 2^31 reads as a negative value
        {"4294967295", -1},        // 2^32 - 1: indistinguishable from "no number"
        {"99999999999999999999", static_cast<int32_t>(1661992959u)},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(EpsParseNumber(text.c_str()), value);
    }
    EXPECT_EQ(EpsParseNumber(nullptr), RESULT_INVALID_PARAMETER);
}

} // namespace
