// Crafted PostScript headers that would keep the header reader busy without end: it gives up
// with "not recognised" instead.

#include "codec/Codec.h"
#include "host/FormatCodes.h"
#include "host/Records.h"
#include "host/Results.h"
#include "kernel/Streams.h"

#include <gtest/gtest.h>

#include <string>

namespace Pixmora::Tests {
namespace {

using namespace Kernel;
using namespace Kernel::Codecs;

int32_t Describe(const std::string& text, FILEINFO& info) {
    MemoryFileSystem files;
    files.Put("in.eps", std::vector<uint8_t>(text.begin(), text.end()));
    KernelCodecsRedirects set = MemoryRedirects(files);
    KernelStream* stream = set.Open("in.eps", OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
    INFODISPATCH record(set);
    record.fd = stream;
    record.pInfo = &info;
    const int32_t result = Codec().fltInfo(&record);
    set.Close(stream);
    return result;
}

// A definition of 2400 words, then `uses` statements that each expand it and cut it down word
// by word again, then an image call.
std::string ExpandingHeader(int uses) {
    std::string text = "%!PS\r\n/x {a";
    for (int i = 1; i < 2400; ++i) {
        text += " a";
    }
    text += "} def\r\n";
    for (int i = 0; i < uses; ++i) {
        text += "x\r\n";
    }
    return text + "4 2 8 [4 0 0 -2 0 2] {} image\r\n0011223344556677\r\n";
}

TEST(HostileHeaderTest, AFewExpansionsOfALongDefinitionAreRead) {
    FILEINFO info;
    EXPECT_EQ(Describe(ExpandingHeader(8), info), RESULT_SUCCESS);
    EXPECT_EQ(info.Format, EPS_FORMAT_RASTER);
    EXPECT_EQ(info.Width, 4);
}

// 7000 expansions of 2400 words each, cut down word by word: seventeen million steps over forty
// billion characters, which 21 KB of text would otherwise cost. The reader stops at its limit
// and describes nothing.
TEST(HostileHeaderTest, AHeaderThatExpandsWithoutEndIsNotDescribed) {
    FILEINFO info;
    EXPECT_EQ(Describe(ExpandingHeader(7000), info), RESULT_NOT_RECOGNISED);
    EXPECT_EQ(info.Format, 0);
}

// Drawing statements of `words` undefined words ("x x x ..."), each looked at word by word from
// its end: a statement of n one-letter words costs n * n + n characters of the reader's limit.
std::string PlainStatements(int statements, int words) {
    std::string line = "x";
    for (int i = 1; i < words; ++i) {
        line += " x";
    }
    line += "\r\n";
    std::string text;
    for (int i = 0; i < statements; ++i) {
        text += line;
    }
    return text;
}

// The limit counts every character the reader looks at, plain drawing statements included: 33
// statements of 2000 words (4,002,000 each), one of 1466 words (2,150,622), one word of `last`
// characters (last + 1) and the image call (27) use 2^27 exactly with a last word of 1078.
TEST(HostileHeaderTest, PlainStatementsCountTowardsTheLimitToTheCharacter) {
    const std::string head = "%!PS\r\n" + PlainStatements(33, 2000) + PlainStatements(1, 1466);
    const std::string image = "4 2 8 [4 0 0 -2 0 2] {} image\r\n0011223344556677\r\n";
    for (const auto& [last, described] : {std::pair{1078, true}, std::pair{1079, false}}) {
        SCOPED_TRACE(last);
        FILEINFO info;
        EXPECT_EQ(
            Describe(head + std::string(static_cast<size_t>(last), 'x') + "\r\n" + image, info),
            described ? RESULT_SUCCESS : RESULT_NOT_RECOGNISED);
        EXPECT_EQ(info.Width, described ? 4 : 0);
    }
}

} // namespace
} // namespace Pixmora::Tests
