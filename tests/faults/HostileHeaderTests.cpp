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

} // namespace
} // namespace Pixmora::Tests
