#include "InfoFixture.h"
#include "tests/support/RasterEps.h"

#include "host/FormatCodes.h"
#include "host/Results.h"
#include "support/DosEpsHeader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;
using PixmoraTest::InfoFixture;

constexpr int32_t MARK = InfoFixture::MARK;
const std::string PS = "%!PS-Adobe-3.0 EPSF-3.0\r\n";
const std::string MATRIX = " [100 0 0 -50 0 50] {currentfile picstr readhexstring pop} ";
// A procedure with an image call of 10 x 10, which a statement calls by its name.
const std::string PROCEDURE = "/p {10 10 8 [1 0 0 -1 0 1] {} image} def\r\n";

TEST_F(InfoFixture, DescribesTheWritersLayout) {
    const std::string prologue = Pixmora::Tests::RasterEpsPrologue(100, 50);
    ASSERT_EQ(Describe(prologue + "00FF\r\n" + Pixmora::Tests::RASTER_EPS_TRAILER), RESULT_SUCCESS);
    EXPECT_EQ(info.Width, 100);
    EXPECT_EQ(info.Height, 50);
    EXPECT_EQ(info.BitsPerPixel, 8);
    EXPECT_EQ(info.Format, EPS_FORMAT_RASTER);
    EXPECT_EQ(info.SizeMem, 5000);
    EXPECT_EQ(info.Compression, "None");
    EXPECT_EQ(info.TotalPages, MARK); // not touched
    // At the first row of image data.
    EXPECT_EQ(Position(), static_cast<int64_t>(prologue.size()));
}

TEST_F(InfoFixture, DescribesTheWritersLayoutAtAnySize) {
    const std::vector<std::pair<uint32_t, uint32_t>> sizes = {
        {1, 1}, {2, 2}, {59, 3}, {60, 1}, {61, 7}, {640, 480}, {1, 100000}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        ResetInfo();
        const std::string prologue = Pixmora::Tests::RasterEpsPrologue(width, height);
        ASSERT_EQ(Describe(prologue + Pixmora::Tests::RASTER_EPS_TRAILER), RESULT_SUCCESS);
        EXPECT_EQ(info.Width, static_cast<int32_t>(width));
        EXPECT_EQ(info.Height, static_cast<int32_t>(height));
        EXPECT_EQ(info.BitsPerPixel, 8);
        EXPECT_EQ(info.SizeMem, static_cast<int32_t>(((width + 3) & ~3u) * height));
        EXPECT_EQ(Position(), static_cast<int64_t>(prologue.size()));
    }
}

struct InfoCase {
    const char* name;
    std::string header; // after the %!PS line
    int32_t result;
    int32_t width = MARK;
    int32_t height = MARK;
    int32_t bits = MARK;
    int32_t sizeMem = MARK;
};

// An image call whose data comes from `filters` over currentfile, as pnmtops -psfilter lays it
// out, with one row of data. The literal names run the statement on until a "def" closes each name,
// here in the digits of the row, as it happens in real files.
std::string Filtered(const std::string& filters) {
    return "100 50 8\r\n[ 100 0 0 -50 0 50 ]\r\n{ currentfile " + filters +
           " false 3\r\ncolorimage } exec\r\n0def00def000\r\n";
}

TEST_F(InfoFixture, ReadsImageCalls) {
    std::vector<InfoCase> cases = {
        {"image", "100 50 8" + MATRIX + "image\r\n", 1, 100, 50, 8, 5000},
        {"three components", "100 50 8" + MATRIX + "false 3 colorimage\r\n", 1, 100, 50, 24, 15000},
        {"four components", "100 50 8" + MATRIX + "true 4 colorimage\r\n", 1, 100, 50, 32, 20000},
        {"one bit", "10 20 1 [10 0 0 -20 0 20] {} image\r\n", 1, 10, 20, 1, 80},
        {"four bits, rows rounded up", "7 3 4 [7 0 0 -3 0 3] {} image\r\n", 1, 7, 3, 4, 12},
        {"gsave on the same line", "gsave 100 50 8" + MATRIX + "image grestore\r\n", 1, 100, 50, 8,
         5000},
        {"width and height from the matrix", "0 0 8" + MATRIX + "image\r\n", 1, 100, 50, 8, 5000},
        {"bits 0", "100 50 0" + MATRIX + "image\r\n", 0, 100, 50},
        {"names defined earlier", "/w 10 def\r\nw w 8 [10 0 0 -10 0 10] {} image\r\n", 1, 10, 10, 8,
         120},
        {"a chain of definitions", "/w 10 def\r\n/ww w def\r\nww ww 8 [1 0 0 -1 0 1] {} image\r\n",
         1, 10, 10, 8, 120},
        {"the first definition counts",
         "/w 10 def\r\n/w 20 def\r\nw w 8 [1 0 0 -1 0 1] {} image\r\n", 1, 10, 10, 8, 120},
        {"bits from a name", "/b 4 def\r\n10 10 b [10 0 0 -10 0 10] {} image\r\n", 1, 10, 10, 4,
         80},
        // Data through any decode filter but ASCIIHexDecode is no hexadecimal samples, and a
        // statement that read on into the rows leaves the stream inside them: either way the
        // file is not described, and the kernel hands it on.
        {"hex through ASCIIHexDecode, the statement read into the data",
         Filtered("/ASCIIHexDecode filter"), 0},
        {"Flate under the hex", Filtered("/ASCIIHexDecode filter /FlateDecode filter"), 0},
        {"run length", Filtered("/RunLengthDecode filter"), 0},
        {"ASCII85 then DCT", Filtered("/ASCII85Decode filter /DCTDecode filter"), 0},
        {"LZW", Filtered("/LZWDecode filter"), 0},
        {"a filter of another name", Filtered("/ASCIIHexDecode filter myfilter filter"), 0},
        {"a negative width", "-50 50 8" + MATRIX + "image\r\n", 0},
        {"a fractional width", "1.5 50 8" + MATRIX + "image\r\n", 0},
        {"a negative height", "100 -50 8" + MATRIX + "image\r\n", 0, 100},
        {"a def alias made with bind def",
         "/bd {bind def} bind def\r\n/m {moveto} bd\r\n100 50 8" + MATRIX + "image\r\n", 1, 100, 50,
         8, 5000},
        {"a def alias made with load def",
         "/ld {load def} load def\r\n/m {moveto} ld\r\n100 50 8" + MATRIX + "image\r\n", 1, 100, 50,
         8, 5000},
        {"two names and one def run on",
         "/mv /moveto load def\r\n/w 1 def\r\n100 50 8" + MATRIX + "image\r\n", 0},
        {"no def alias without two characters after bind def",
         "/bd {bind def} def\r\n/m {moveto} bd\r\n100 50 8" + MATRIX + "image\r\n", 0},
        {"a def alias of nine characters",
         "/bindalias {bind def} bind def\r\n/m {moveto} bindalias\r\n100 50 8" + MATRIX +
             "image\r\n",
         1, 100, 50, 8, 5000},
        {"a def alias of ten characters is not taken",
         "/bindaliass {bind def} bind def\r\n/m {moveto} bindaliass\r\n100 50 8" + MATRIX +
             "image\r\n",
         0},
        {"two definitions on one line: the second is not stored",
         "/a 1 def /b 2 def\r\na b 8 [1 0 0 -1 0 1] {} image\r\n", 0, 1},
        {"the end of the header without an image call", "/w 1 def\r\n10 10 8\r\nshowpage\r\n", 0},
        {"an image call the scanner never completes", "100 50 8" + MATRIX + "image", 0},
        {"colorimage without room for its component digit", "colorimage\r\n", 0},
        {"colorimage cut short through a definition",
         "/ci {x colorimage} def\r\n100 50 8" + MATRIX + "ci\r\n", 0},
        // A size in memory larger than the field holds is the most it holds, never a wrapped
        // value that a size check would take for a small picture.
        {"SizeMem that 32 bits cannot hold",
         "100000 100000 8 [1 0 0 -1 0 1] {} true 4 colorimage\r\n", 1, 100000, 100000, 32,
         INT32_MAX},
        {"SizeMem of 50000 x 50000 grey", "50000 50000 8 [1 0 0 -1 0 1] {} image\r\n", 1, 50000,
         50000, 8, INT32_MAX},
        {"SizeMem of 70000 x 70000 one bit", "70000 70000 1 [1 0 0 -1 0 1] {} image\r\n", 1, 70000,
         70000, 1, 612640000},
        // The rows are delivered in the order they come: image calls that place them otherwise
        // are left to a codec that follows the matrix. A matrix that cannot be read as numbers
        // is not known to place them otherwise.
        {"a bottom-up matrix",
         "100 50 8 [100 0 0 50 0 0] {currentfile picstr readhexstring pop} "
         "image\r\n",
         0},
        {"a mirrored matrix", "100 50 8 [-100 0 0 -50 100 50] {currentfile} image\r\n", 0},
        {"a turned matrix", "100 50 8 [0 100 50 0 0 0] {currentfile} image\r\n", 0},
        {"a bottom-up matrix of names", "/w 10 def\r\nw w 8 [w 0 0 w 0 0] {currentfile} image\r\n",
         0},
        {"a bottom-up matrix by name", "/m [1 0 0 1 0 0] def\r\n10 10 8 m {currentfile} image\r\n",
         0},
        {"a top-down matrix by name", "/m [1 0 0 -1 0 1] def\r\n10 10 8 m {currentfile} image\r\n",
         1, 10, 10, 8, 120},
        {"a top-down matrix of fractions", "4 2 8 [4.5 0 0 -2e0 0 2] {currentfile} image\r\n", 1, 4,
         2, 8, 8},
        {"a matrix of unknown names", "4 2 8 [a 0 0 b 0 2] {currentfile} image\r\n", 1, 4, 2, 8, 8},
        // Data written in the program is not the rows after the statement.
        {"data from a string in a procedure",
         "/p { 10 10 8 [1 0 0 -1 0 10] { <8080> } image } def\r\n10 10 scale p\r\n", 0},
        {"data from a text string", "2 1 8 [2 0 0 -1 0 1] {(ab)} image\r\n", 0},
        {"a string beside currentfile", "2 1 8 [2 0 0 -1 0 1] {currentfile (ab) pop} image\r\n", 1,
         2, 1, 8, 4},
        {"names cut to 99 characters are the same name",
         "/" + std::string(99, 'w') + "a 10 def\r\n" + std::string(99, 'w') + "b " +
             std::string(150, 'w') + " 8 [1 0 0 -1 0 1] {} image\r\n",
         1, 10, 10, 8, 120},
        {"comments are skipped", "%%BoundingBox: 0 0 1 1\r\n% a/b 1 def\r\n3 2 8 [] {} image\r\n",
         1, 3, 2, 8, 8},
        {"a dictionary is no string", "2 1 8 [2 0 0 -1 0 1] {<< >> pop} image\r\n", 1, 2, 1, 8, 4},
        // A statement is looked at word by word from its end: the first image word or defined
        // name met, wherever it stands among the drawing words, decides what it is.
        {"a defined name first", PROCEDURE + "p 1.5 2 m\r\n", 1, 10, 10, 8, 120},
        {"a defined name between numbers", PROCEDURE + "1.5 p 2 m\r\n", 1, 10, 10, 8, 120},
        {"a defined name last", PROCEDURE + "1.5 2 m p\r\n", 1, 10, 10, 8, 120},
        {"a defined name alone", PROCEDURE + "p\r\n", 1, 10, 10, 8, 120},
        {"image before other words", "4 2 8 [4 0 0 -2 0 2] {} image 5 5 moveto\r\n", 1, 4, 2, 8, 8},
        {"colorimage before other words", "4 2 8 [4 0 0 -2 0 2] {} false 3 colorimage gsave\r\n", 1,
         4, 2, 24, 24},
        {"words that only begin like the image words",
         "1 2 imagemask 3 colorimages 4 ii c\r\n4 2 8 [4 0 0 -2 0 2] {} image\r\n", 1, 4, 2, 8, 8},
        {"a name that only begins like a defined one", PROCEDURE + "1 2 pp m\r\nshowpage\r\n", 0},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetInfo();
        EXPECT_EQ(Describe(PS + c.header), c.result);
        EXPECT_EQ(info.Width, c.width);
        EXPECT_EQ(info.Height, c.height);
        EXPECT_EQ(info.BitsPerPixel, c.bits);
        EXPECT_EQ(info.SizeMem, c.sizeMem);
        EXPECT_EQ(info.Format, c.result == 1 ? EPS_FORMAT_RASTER : MARK);
        EXPECT_EQ(info.Compression, c.result == 1 ? "None" : "marker");
        EXPECT_EQ(info.TotalPages, MARK);
    }
}

// Definitions that name themselves or each other, or lead nowhere, end with 0 instead of
// looping.
TEST_F(InfoFixture, EndsCyclesWithZero) {
    const std::vector<InfoCase> cases = {
        {"an operand cycle", "/a b def\r\n/b a def\r\na 50 8" + MATRIX + "image\r\n", 0},
        {"an operand naming itself", "/w w def\r\nw 50 8" + MATRIX + "image\r\n", 0},
        {"an operand without a value", "/e def\r\ne 50 8" + MATRIX + "image\r\n", 0},
        {"a height cycle after a width", "/h h def\r\n100 h 8" + MATRIX + "image\r\n", 0, 100},
        {"an expansion cycle", "/a {b} def\r\n/b {a} def\r\na\r\n100 50 8" + MATRIX + "image\r\n",
         0},
        {"an expansion naming itself", "/a {x a} def\r\na\r\n100 50 8" + MATRIX + "image\r\n", 0},
        {"an empty body", "/e def\r\ne\r\n100 50 8" + MATRIX + "image\r\n", 0},
        {"a zero fallback that is 0", "0 0 8 [0 0 0 0 0 0] {} image\r\n", 0},
        {"a missing zero fallback", "0 5 image\r\n", 0},
        {"a zero fallback that names 0", "/z 0 def\r\n0 5 8 z 0 0 0 0 0 image\r\n", 0},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetInfo();
        EXPECT_EQ(Describe(PS + c.header), c.result);
        EXPECT_EQ(info.Width, c.width);
        EXPECT_EQ(info.Height, MARK);
        EXPECT_EQ(info.Format, MARK);
    }
}

TEST_F(InfoFixture, StoresAtMostFiveHundredDefinitions) {
    std::string header;
    for (int i = 1; i <= 500; ++i) {
        header += "/d" + std::to_string(i) + " " + std::to_string(i) + " def\r\n";
    }
    header += "/late 7 def\r\n";
    // d500 was stored; late was not.
    EXPECT_EQ(Describe(PS + header + "d500 d1 8 [] {} image\r\n"), RESULT_SUCCESS);
    EXPECT_EQ(info.Width, 500);
    EXPECT_EQ(info.Height, 1);
    ResetInfo();
    EXPECT_EQ(Describe(PS + header + "d500 late 8 [] {} image\r\n"), RESULT_NOT_RECOGNISED);
    EXPECT_EQ(info.Width, 500);
    EXPECT_EQ(info.Height, MARK);
}

TEST_F(InfoFixture, LeavesTheStreamAfterTheImageStatement) {
    ASSERT_EQ(Describe(PS + "/x 1 def\r\n4 4 8 [] {} image\r\nABCD"), RESULT_SUCCESS);
    EXPECT_EQ(Rest(), "ABCD");
    // Through a definition, as the writer's layout: after the statement that used it.
    ASSERT_EQ(Describe(PS + "/show {4 4 8 [] {} image} def\r\nshow\r\n0A0B"), RESULT_SUCCESS);
    EXPECT_EQ(Rest(), "0A0B");
}

// The header's statements are read ahead in blocks; the stream is then put back just after the
// statement that led to the image call, where the rows begin.
TEST_F(InfoFixture, ReadsThePlainPathAheadAndSettlesTheStreamAfterTheImageCall) {
    const std::string head = PS + "4 4 8 [] {} image\r\n";
    ASSERT_EQ(Describe(head + "00FF00FF\r\n"), RESULT_SUCCESS);
    ASSERT_EQ(io.counts().readCounts.size(), 2u);
    EXPECT_EQ(io.counts().readCounts[0], static_cast<int32_t>(EPS_DOS_HEADER_SIZE));
    EXPECT_EQ(io.counts().readCounts[1], 4096); // the first block, which the file does not fill
    ASSERT_EQ(io.counts().seeks.size(), 3u);
    EXPECT_EQ(io.counts().seeks[0].offset, 0);
    EXPECT_EQ(io.counts().seeks[0].origin, SEEK_FROM_START);
    EXPECT_EQ(io.counts().seeks[1].offset, 0);
    EXPECT_EQ(io.counts().seeks[1].origin, SEEK_FROM_START);
    EXPECT_EQ(io.counts().seeks[2].offset, static_cast<int64_t>(head.size()));
    EXPECT_EQ(io.counts().seeks[2].origin, SEEK_FROM_START);
}

// A page much larger than a block is read in blocks that grow, never byte by byte.
TEST_F(InfoFixture, ReadsALargeHeaderInGrowingBlocks) {
    std::string page = PS;
    while (page.size() < (size_t{3} << 20)) {
        page += "100 200 moveto 300 400 lineto stroke\r\n";
    }
    EXPECT_EQ(Describe(page + "showpage\r\n"), RESULT_NOT_RECOGNISED);
    const std::vector<int32_t>& reads = io.counts().readCounts;
    ASSERT_GE(reads.size(), 3u);
    EXPECT_EQ(reads[1], 4096);
    for (size_t i = 2; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i], std::min(reads[i - 1] * 2, 256 << 10));
    }
    EXPECT_LT(reads.size(), 24u);
}

TEST_F(InfoFixture, ScansCrOnlyLineEndsToNothing) {
    EXPECT_EQ(Describe("%!PS-Adobe-3.0 EPSF-3.0\r100 50 8" + MATRIX + "image\r"),
              RESULT_NOT_RECOGNISED);
    EXPECT_EQ(info.Width, MARK);
    EXPECT_EQ(info.Format, MARK);
}

TEST_F(InfoFixture, RecognisesOnlyTheTwoOpenings) {
    const std::string body = "100 50 8" + MATRIX + "image\r\n";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"shorter than the header", "%!PS\r\n1 1 8 [] image\r\n"},
        {"29 bytes", std::string("%!PS") + std::string(25, ' ')},
        {"a blank first", " " + PS + body},
        {"lower case", "%!ps-adobe-3.0 epsf-3.0\r\n" + body},
        {"the DOS magic in big-endian order", std::string("\xC6\xD3\xD0\xC5", 4) + PS + body},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        ResetInfo();
        EXPECT_EQ(Describe(text), RESULT_NOT_RECOGNISED);
        EXPECT_EQ(info.Width, MARK);
        EXPECT_EQ(info.Format, MARK);
        // Nothing is read past the header.
        EXPECT_EQ(io.counts().readCounts.size(), 1u);
    }
}

TEST_F(InfoFixture, RefusesMissingRecordsBeforeTouchingTheStream) {
    io.Put("file", PS);
    stream = io.OpenOwned("file");
    INFODISPATCH dispatch(redirects);
    EXPECT_EQ(EpsGetInfo(nullptr), RESULT_INVALID_PARAMETER);
    dispatch.fd = stream.get();
    EXPECT_EQ(EpsGetInfo(&dispatch), RESULT_INVALID_PARAMETER); // no pInfo
    dispatch.fd = nullptr;
    dispatch.pInfo = &info;
    EXPECT_EQ(EpsGetInfo(&dispatch), RESULT_INVALID_PARAMETER); // no fd
    EXPECT_TRUE(io.counts().readCounts.empty());
    EXPECT_TRUE(io.counts().seeks.empty());
    EXPECT_EQ(info.Width, MARK);
}

} // namespace
