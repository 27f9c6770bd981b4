/*
 * Pins down how EpsReadStatement cuts a text into statements: the stored text, the result and the
 * stream position after a call. Fixed texts cover the writer's prologue, single rules, stream use
 * and refused arguments. Generated texts then run through EpsScanStatement on a StatementInput as
 * well, with the byte-at-a-time reader as the reference. That comparison shows only that the two
 * agree; what the right answer is rests on the fixed cases.
 */
#include "ScannerFixture.h"

#include "host/Results.h"
#include "inspect/StatementInput.h"
#include "tests/support/RasterEps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;
using PixmoraTest::ScannerFixture;

// The writer's 2 x 2 file, line by line: its prologue, then its image data and trailer.
const std::vector<std::string> PROLOGUE = Pixmora::Tests::TwoByTwoEpsLines();

std::string Lines(const std::vector<std::string>& lines, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to; ++i) {
        text += lines[i] + "\r\n";
    }
    return text;
}

TEST_F(ScannerFixture, ReadsTheWritersPrologueStatementByStatement) {
    const std::string file = Lines(PROLOGUE, 0, PROLOGUE.size());
    Open(file);
    // Each statement with the line after which the stream must stand.
    struct Step {
        std::string text;
        size_t linesConsumed;
    };
    const std::vector<Step> steps = {
        {"%!PS-Adobe-3.0 EPSF-3.0", 1},
        {"%%TemplateBox:0 0 2 2", 2},
        {"%%BoundingBox: 0 0 1 1", 3},
        {"%%PageOrigin:0 0", 4},
        {"/width 2 def", 5},
        {"/height 2 def", 6},
        {"/pixwidth 1 def", 7},
        {"/pixheight 1 def", 8},
        {"/picstr width string def", 9},
        {"/dopic gsave width height 8 [width 0 0 height neg 0 height] currentfile picstr "
         "readhexstring pop image grestore def",
         17},
        {"pixwidth pixheight scale", 18},
        {"dopic", 19},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        ASSERT_EQ(Next(), 1);
        EXPECT_STREQ(statement, step.text.c_str());
        EXPECT_EQ(Position(), static_cast<int64_t>(Lines(PROLOGUE, 0, step.linesConsumed).size()));
    }
    // After "dopic" the stream is at the first hexadecimal digit.
    EXPECT_EQ(file.substr(static_cast<size_t>(Position()), 4), "00FF");
}

// What one call must give. The text is compared for a result of -1 too, because the buffer then
// still holds what was stored before the call gave up or, if nothing was stored, the previous
// statement.
struct Expected {
    int32_t result;
    std::string text;
    int64_t position = -1; // where the stream stands afterwards; -1: not checked
};

struct ScanCase {
    const char* name;
    std::string input;
    std::string alias;
    std::vector<Expected> statements;
};

TEST_F(ScannerFixture, ShapesStatements) {
    const std::string longRun(6000, '7');
    // A slash not followed by a digit opens a name, and def closes one, as does the alias outside
    // braces; a definition ends once no name is open. In "//x 5 def" two names are open, so the
    // statement runs on to the def of the next line and ends at byte 11 + 7 = 18. With no name
    // open, a line end finishes the statement if a letter was met; otherwise the next line is
    // joined on without a blank, as in "1 23 image".
    const std::vector<ScanCase> cases = {
        {"a line without letters is glued to the next",
         "1 2\r\n3 image\r\n",
         "",
         {{1, "1 23 image", 14}}},
        {"two definitions on one line",
         "/a 1 def /b 2 def\r\n",
         "",
         {{1, "/a 1 def", 8}, {1, " /b 2 def", 19}, {-1, " /b 2 def"}}},
        {"a leading blank is stored, the second is a separator",
         "  gsave\r\n",
         "",
         {{1, "  gsave", 9}}},
        {"a slash before a digit opens no name",
         "/5 x\r\nnext\r\n",
         "",
         {{1, "/5 x", 6}, {1, "next", 12}}},
        {"two slashes, one stored, two open names: the statement runs on",
         "//x 5 def\r\n/y 1 def\r\n",
         "",
         {{-1, "/x 5 def /y 1 def"}}},
        {"two open names closed by a second def",
         "//x 5 def\r\n1 def\r\nz\r\n",
         "",
         {{1, "/x 5 def 1 def", 18}, {1, "z", 21}}},
        {"a name that ends in def closes the definition",
         "/abcdef 1 def\r\n",
         "",
         {{1, "/abcdef", 7}, {1, " 1 def", 15}}},
        {"def alias with two separators",
         "/m {moveto} bd\r\nx\r\n",
         "bd",
         {{1, "/m moveto bd", 16}}},
        {"def alias closing one open name", "/n {a b c} bd\r\n", "bd", {{1, "/n a b c bd", 15}}},
        {"def alias inside braces does not count",
         "/m {1 bd} bd\r\n",
         "bd",
         {{1, "/m 1 bd bd", 14}}},
        {"without the alias the definition runs on",
         "/m {moveto} bd\r\n/x 1 def\r\n",
         "",
         {{-1, "/m moveto bd /x 1 def"}}},
        {"a def nested in a procedure closes only its own name",
         "/p {/q 1 def} def\r\n",
         "",
         {{1, "/p /q 1 def def", 19}}},
        {"a tab after def continues the statement", "/w 1 def\tx\r\n", "", {{1, "/w 1 def x", 12}}},
        {"a CR without LF", "abc\rdef\r\n", "", {{-1, "abc"}}},
        {"a comment with a slash runs to the end",
         "%%Title: a/b\r\n/w 1 def\r\n/h 2 def\r\n",
         "",
         {{-1, "%%Title: a/b /w 1 def /h 2 def"}}},
        {"a comment with a slash closed by 1 def",
         "%%Title: a/b\r\n1 def\r\n",
         "",
         {{1, "%%Title: a/b 1 def", 21}}},
        {"a definition at the very end of the file is lost", "/w 1 def", "", {{-1, "/w 1 def"}}},
        {"LF alone ends a line", "a b\nc\n", "", {{1, "a b", 4}, {1, "c", 6}}},
        {"tabs collapse like blanks", "a\t\t b\r\n", "", {{1, "a b", 7}}},
        {"a statement too long for the buffer",
         longRun + "\r\n",
         "",
         {{-1, longRun.substr(0, EPS_STATEMENT_SIZE - 3)}}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.input);
        SetAlias(c.alias);
        // The scanner leaves the buffer alone when it stores nothing, so text from the case before
        // could otherwise show up here. Between the calls of one case it is not cleared: the third
        // call on "/a 1 def /b 2 def" finds nothing more and still shows " /b 2 def".
        statement[0] = '\0';
        for (const Expected& e : c.statements) {
            EXPECT_EQ(Next(), e.result);
            EXPECT_EQ(std::string(statement), e.text);
            if (e.position >= 0) {
                EXPECT_EQ(Position(), e.position);
            }
        }
    }
}

TEST_F(ScannerFixture, KeepsThePreviousStatementWhenNothingIsStored) {
    for (const std::string input : {"", "\r\n\r\n", "   "}) {
        SCOPED_TRACE(input);
        Open(input);
        std::strcpy(statement, "previous");
        EXPECT_EQ(Next(), -1);
        // Of three blanks the first is stored and the others only count as separators before a
        // word that never comes, so the buffer holds one blank although the call fails.
        EXPECT_STREQ(statement, input == "   " ? " " : "previous");
    }
}

TEST_F(ScannerFixture, ReadsOneBytePerCallAndGivesBackTheLookAhead) {
    Open("/width 100 def\r\nnext\r\n");
    ASSERT_EQ(Next(), 1);
    EXPECT_EQ(Position(), 16);
    for (int32_t count : io.counts().readCounts) {
        EXPECT_EQ(count, 1);
    }
    // 14 bytes, the look-ahead CR, then CR and LF again.
    EXPECT_EQ(io.counts().readCounts.size(), 17u);
    ASSERT_EQ(io.counts().seeks.size(), 1u); // the look-ahead's
    EXPECT_EQ(io.counts().seeks[0].offset, -1);
    EXPECT_EQ(io.counts().seeks[0].origin, SEEK_FROM_CURRENT);
}

TEST_F(ScannerFixture, StopsAtTheByteAfterADefinitionOnTheSameLine) {
    Open("/a 1 def x\r\n");
    ASSERT_EQ(Next(), 1);
    EXPECT_STREQ(statement, "/a 1 def");
    EXPECT_EQ(Position(), 8); // at the blank: it is read again by the next call
    EXPECT_EQ(io.counts().seeks.size(), 1u);
}

TEST_F(ScannerFixture, RefusesMissingArguments) {
    Open("a\r\n");
    EXPECT_EQ(EpsReadStatement(&dispatch, nullptr, statement, alias), RESULT_INVALID_PARAMETER);
    EXPECT_EQ(EpsReadStatement(&dispatch, stream.get(), nullptr, alias), RESULT_INVALID_PARAMETER);
    EXPECT_EQ(EpsReadStatement(nullptr, stream.get(), statement, alias), RESULT_INVALID_PARAMETER);
    // The refusals come before any read, so the stream still stands at the start and the last call
    // below gets the whole line.
    EXPECT_TRUE(io.counts().readCounts.empty());
    // A missing alias is no alias.
    EXPECT_EQ(EpsReadStatement(&dispatch, stream.get(), statement, nullptr), 1);
    EXPECT_STREQ(statement, "a");
}

} // namespace

namespace {

// PostScript-like text that meets every branch of the scanner: names, definitions, the def
// alias, braces, numbers after slashes, runs of blanks and tabs, line ends of both kinds, a CR
// alone, NUL and other control bytes, and lines long enough to reach the length limit.
std::string ScannerText(std::mt19937& random) {
    // The NUL piece is built from a count and a character, because the literal "\0" would convert
    // to an empty string.
    static const std::vector<std::string> pieces = {
        "/",
        "//",
        "/5",
        "def",
        "bd",
        " ",
        "  ",
        "\t",
        " \t ",
        "\r\n",
        "\n",
        "\r",
        "{",
        "}",
        "[1 0 0 -1 0 1]",
        "100",
        "a",
        "image",
        "moveto",
        "dopic",
        "/x 1 def",
        "/bd {bind def} bind def",
        std::string(1, '\0'),
        "\x01",
        "\x7f\xff",
        "%%BoundingBox: 0 0 1 1",
        "abcdef",
        "q",
    };
    std::string text;
    const size_t pieceCount = 20 + random() % 400;
    for (size_t i = 0; i < pieceCount; ++i) {
        // About one piece in fifty is preceded by 4990 to 5009 copies of one character: x, y, a
        // blank or 1. Blanks collapse, so a run of them lengthens the input but hardly the
        // statement.
        if (random() % 50 == 0) {
            text.append(4990 + random() % 20, "xy 1"[random() % 4]); // towards the limit
        }
        text += pieces[random() % pieces.size()];
    }
    return text;
}

} // namespace

// The header reader reads ahead in blocks and takes runs of bytes at once; every statement,
// result, stored text and position must be what the byte-at-a-time reading gives.
TEST_F(ScannerFixture, ReadingAheadGivesTheStatementsOfTheExactReading) {
    using namespace Pixmora::Kernel::Codecs;
    std::mt19937 random(20261225);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string text = ScannerText(random);
        const std::string aliasText = round % 3 == 0 ? "bd" : "";
        SetAlias(aliasText);
        Open(text);
        Pixmora::Tests::CountingMemoryFiles aheadFiles;
        aheadFiles.Put("file", text);
        std::unique_ptr<Pixmora::Kernel::KernelStream> aheadStream = aheadFiles.OpenOwned("file");
        KernelCodecsRedirects aheadRedirects = aheadFiles.set;
        StatementInput ahead(aheadRedirects, aheadStream.get(), 0);
        char aheadStatement[EPS_STATEMENT_SIZE] = {};
        // Both buffers start as zeros because the comparison below covers the whole array,
        // including the bytes behind the terminator, and not just the string.
        std::memset(statement, 0, sizeof statement);
        for (size_t calls = 0; calls <= text.size() + 1; ++calls) {
            const int32_t exact = Next();
            size_t length = 0;
            const int32_t read = EpsScanStatement(ahead, aheadStatement, aliasText, length);
            ASSERT_EQ(read, exact);
            ASSERT_EQ(std::memcmp(aheadStatement, statement, sizeof statement), 0);
            if (exact == 1) {
                ASSERT_EQ(length, std::strlen(statement));
            }
            // The reader may have taken bytes beyond the statement. Settle has to put the stream
            // where the exact reading stands, which the next line checks.
            ahead.Settle();
            ASSERT_EQ(aheadStream->Seek(0, SEEK_FROM_CURRENT), Position());
            // A failure before the end of the text, as from a statement over the length limit,
            // does not end the round: both readers go on from there and must still agree.
            if (exact != 1 && Position() == static_cast<int64_t>(text.size())) {
                break;
            }
        }
    }
}
