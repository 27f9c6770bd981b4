// The raster EPS layout the writer produces: the prologue, the image data and the trailer.

#include "SaveFixture.h"
#include "tests/support/RasterEps.h"

#include "codec/Codec.h"
#include "host/KernelMethods.h"
#include "host/Results.h"
#include "kernel/SaveConversion.h"
#include "kernel/Streams.h"
#include "save/EpsSave.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace PixmoraTest {
namespace {

using Pixmora::Tests::TwoByTwoEps;

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;

// The 2 x 2 example through the codec's entry point and the kernel's own save conversion, with
// the bitmap stored either way up: the file is the same.
class TwoByTwoThroughKernel : public ::testing::TestWithParam<int32_t> {};

// The 376 bytes split into 343 of prologue, 12 of image data and 21 of trailer. Each of the two
// rows takes four digits and CR LF, 2 x 6 = 12, and the trailer is "%%Trailer" and "showpage" with
// their line ends, 11 + 10 = 21.
TEST_P(TwoByTwoThroughKernel, WritesExactlyThe376Bytes) {
    BitmapHandle bitmap;
    ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&bitmap, sizeof(BitmapHandle), 2, 2, 8),
              RESULT_SUCCESS);
    // Entry i is the grey level i, so a pixel's index and its sample are the same number and the
    // rows must read 00FF and 800A.
    std::vector<RgbQuad> grey(256);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        grey[static_cast<size_t>(i)] = RgbQuad{v, v, v, 255};
    }
    ASSERT_EQ(KernelMethods::Pxm_SetBitmapNewPalette(&bitmap, grey.data(), 256), RESULT_SUCCESS);
    // Set before the pixels, since StorageRow has to place image rows 0 and 1 by the orientation
    // under test. The picture is then the same in both runs while its order in memory differs.
    bitmap.ViewPerspective = GetParam();
    bitmap.Row(bitmap.StorageRow(0))[0] = 0x00;
    bitmap.Row(bitmap.StorageRow(0))[1] = 0xFF;
    bitmap.Row(bitmap.StorageRow(1))[0] = 0x80;
    bitmap.Row(bitmap.StorageRow(1))[1] = 0x0A;

    MemoryFileSystem files;
    KernelCodecsRedirects redirects = MemoryRedirects(files);
    int writes = 0;
    // Keeps the delegate that stores the bytes, because the wrapper below replaces it and still
    // needs it; calling redirects.Write from inside the wrapper would recurse without end.
    auto write = redirects.Write;
    redirects.Write = [&](KernelStream* stream, const uint8_t* buffer, int32_t count) {
        ++writes;
        // The longest line is 120 digits plus CR LF.
        EXPECT_LE(count, 122);
        return write(stream, buffer, count);
    };
    SAVEDISPATCH record(redirects);
    record.pszFile = "two.eps";
    record.pBitmap = &bitmap;
    record.nBits = 8;
    InstallSaveConversion(record);

    Codec codec;
    ASSERT_EQ(codec.fltSave(&record), RESULT_SUCCESS);
    const auto bytes = files.Get("two.eps");
    // A missing file has to stop the test here, as the next line dereferences the pointer.
    ASSERT_NE(bytes, nullptr);
    const std::string text(bytes->begin(), bytes->end());
    EXPECT_EQ(text, TwoByTwoEps());
    EXPECT_EQ(text.size(), 376u);
    EXPECT_EQ(text.find("00FF"), 343u); // the prologue's length
    EXPECT_EQ(text.size() - text.find("%%Trailer"), 21u);
    // Two data lines and two trailer lines leave 19 writes for the prologue.
    EXPECT_EQ(writes, 23); // one write per line
}

INSTANTIATE_TEST_SUITE_P(Perspectives, TwoByTwoThroughKernel,
                         ::testing::Values(VIEW_TOP_LEFT, VIEW_BOTTOM_LEFT));

using EpsSaveLayout = SaveFixture;

TEST_F(EpsSaveLayout, OpensTheNamedFileToCreateIt) {
    ASSERT_EQ(Save(), RESULT_SUCCESS);
    // back() on an empty list is undefined, so the test stops here if no open was recorded.
    ASSERT_FALSE(files.OpenCalls().empty());
    const Pixmora::Tests::OperationCall open = files.OpenCalls().back();
    EXPECT_EQ(open.name, FILE_NAME);
    EXPECT_EQ(open.mode, OPEN_MODE_CREATE);
    EXPECT_EQ(open.access, ACCESS_READ_WRITE);
    EXPECT_EQ(open.share, SHARE_WRITE);
}

TEST_F(EpsSaveLayout, EveryLineEndsWithCrLfAndNothingFollows) {
    // 61 samples make 122 digits, so each row gives a full line of 120 and a short one of 2, and
    // the line ends of both kinds are checked.
    SetSize(61, 3);
    ASSERT_EQ(Save(), RESULT_SUCCESS);
    std::string tail;
    const auto lines = Lines(File(), &tail);
    EXPECT_EQ(tail, "");
    for (const std::string& line : lines) {
        // A lone CR or LF left inside a line would show up here.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    }
    EXPECT_EQ(lines.front(), "%!PS-Adobe-3.0 EPSF-3.0");
    EXPECT_EQ(lines.back(), "showpage");
}

// Rows are asked for by storage index. With three rows stored bottom up the top row has index 2,
// so the requests run 2, 1, 0 and the data lines read 02, 01, 00.
TEST_F(EpsSaveLayout, RowsAreAskedTopRowFirstWhateverTheStorageOrder) {
    struct Case {
        int32_t viewPerspective;
        std::vector<uint32_t> rows;
    };
    const Case cases[] = {
        {VIEW_TOP_LEFT, {0, 1, 2}},
        {VIEW_BOTTOM_LEFT, {2, 1, 0}},
        {0, {0, 1, 2}}, // any value but 4 keeps the rows in storage order
        {2, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so the previous save's records have to go first; otherwise
        // rowsAsked would hold six entries in the second case and match no expected list.
        log.clear();
        conversion.rowsAsked.clear();
        SetSize(1, 3);
        source.ViewPerspective = c.viewPerspective;
        // A row's sample is its index, so the file shows the order the rows arrived in.
        conversion.sample = [](int32_t, uint32_t row) { return static_cast<uint8_t>(row); };
        ASSERT_EQ(Save(), RESULT_SUCCESS);
        EXPECT_EQ(conversion.rowsAsked, c.rows) << "ViewPerspective " << c.viewPerspective;
        const auto lines = Lines(File());
        ASSERT_EQ(lines.size(), PROLOGUE_LINES + 3 + TRAILER_LINES);
        for (size_t i = 0; i < 3; ++i) {
            // Room for two digits and the terminating zero.
            char expected[3];
            std::snprintf(expected, sizeof expected, "%02X", c.rows[i]);
            EXPECT_EQ(lines[PROLOGUE_LINES + i], expected);
        }
    }
}

// A point size is three quarters of the pixel size with the fraction dropped: 640 gives 480, 101
// gives 75.75 and so 75, and 1 gives 0.75 and so 0.
TEST_F(EpsSaveLayout, SizesInPixelsAndPoints) {
    struct Case {
        int32_t width;
        int32_t height;
        const char* templateBox;
        const char* boundingBox;
        const char* pixwidth;
        const char* pixheight;
    };
    const Case cases[] = {
        {640, 480, "%%TemplateBox:0 0 640 480", "%%BoundingBox: 0 0 480 360", "/pixwidth 480 def",
         "/pixheight 360 def"},
        {1, 1, "%%TemplateBox:0 0 1 1", "%%BoundingBox: 0 0 0 0", "/pixwidth 0 def",
         "/pixheight 0 def"},
        {2, 2, "%%TemplateBox:0 0 2 2", "%%BoundingBox: 0 0 1 1", "/pixwidth 1 def",
         "/pixheight 1 def"},
        {100, 101, "%%TemplateBox:0 0 100 101", "%%BoundingBox: 0 0 75 75", "/pixwidth 75 def",
         "/pixheight 75 def"},
        {3, 0, "%%TemplateBox:0 0 3 0", "%%BoundingBox: 0 0 2 0", "/pixwidth 2 def",
         "/pixheight 0 def"},
    };
    for (const Case& c : cases) {
        SetSize(c.width, c.height);
        // Accepts any success code, because the case of height 0 fetches no rows and returns what
        // Init returned.
        ASSERT_GE(Save(), RESULT_SUCCESS);
        const auto lines = Lines(File());
        // The checks below index the lines directly, up to lines[7], so a shorter file must end
        // the test first.
        ASSERT_GT(lines.size(), 8u);
        EXPECT_EQ(lines[1], c.templateBox);
        EXPECT_EQ(lines[2], c.boundingBox);
        EXPECT_EQ(lines[4], "/width " + std::to_string(c.width) + " def");
        EXPECT_EQ(lines[5], "/height " + std::to_string(c.height) + " def");
        EXPECT_EQ(lines[6], c.pixwidth);
        EXPECT_EQ(lines[7], c.pixheight);
    }
}

TEST_F(EpsSaveLayout, PixelSizesComeFromTheSaveBitmapAndPointSizesFromTheSource) {
    // SetSize sets the source and the save bitmap alike, so the two overrides must follow it. The
    // source's 4 x 2 pixels give the bounding box 3 x 1 (2 x 0.75 = 1.5, cut to 1), while the
    // template box, /width and /height show the save bitmap's 3 x 5.
    SetSize(4, 2);
    conversion.saveWidth = 3;
    conversion.saveHeight = 5; // rows are still counted from the source
    ASSERT_EQ(Save(), RESULT_SUCCESS);
    const auto lines = Lines(File());
    ASSERT_EQ(lines.size(), PROLOGUE_LINES + 2 + TRAILER_LINES);
    EXPECT_EQ(lines[1], "%%TemplateBox:0 0 3 5");
    EXPECT_EQ(lines[2], "%%BoundingBox: 0 0 3 1");
    EXPECT_EQ(lines[4], "/width 3 def");
    EXPECT_EQ(lines[5], "/height 5 def");
    EXPECT_EQ(lines[PROLOGUE_LINES].size(), 6u); // three samples a row
}

// A line is closed once it holds 120 digits, that is 60 samples, and the end of the row closes the
// line then open, even an empty one. A row of W samples thus takes floor(W / 60) + 1 lines: 59 fit
// on one, 60 give a full line and an empty one, and width 0 gives one empty line.
TEST_F(EpsSaveLayout, RowsAreCutIntoLinesOf120Digits) {
    struct Case {
        int32_t width;
        std::vector<size_t> lineLengths; // of one row
    };
    const Case cases[] = {
        {1, {2}},          {59, {118}},          {60, {120, 0}},       {61, {120, 2}},
        {119, {120, 118}}, {120, {120, 120, 0}}, {121, {120, 120, 2}}, {0, {0}},
    };
    for (const Case& c : cases) {
        const int32_t height = 3;
        SetSize(c.width, height);
        ASSERT_EQ(Save(), RESULT_SUCCESS) << "width " << c.width;
        const auto lines = Lines(File());
        const size_t perRow = c.lineLengths.size();
        // The loops below compute line indexes from perRow, so a wrong count has to stop the test
        // before they run.
        ASSERT_EQ(lines.size(), PROLOGUE_LINES + height * perRow + TRAILER_LINES)
            << "width " << c.width;
        for (int32_t row = 0; row < height; ++row) {
            std::string joined;
            for (size_t i = 0; i < perRow; ++i) {
                // The lines of a row are consecutive: at width 61 perRow is 2, so row 1 starts two
                // lines after the prologue.
                const std::string& line = lines[PROLOGUE_LINES + row * perRow + i];
                EXPECT_EQ(line.size(), c.lineLengths[i]) << "width " << c.width;
                joined += line;
            }
            // No line holds digits of two rows: each row's lines give exactly its samples.
            std::string expected;
            for (int32_t x = 0; x < c.width; ++x) {
                char digits[3];
                std::snprintf(digits, sizeof digits, "%02X",
                              conversion.sample(x, static_cast<uint32_t>(row)));
                expected += digits;
            }
            EXPECT_EQ(joined, expected) << "width " << c.width << " row " << row;
        }
        // H x (2W + 2 x (floor(W / 60) + 1)) bytes of data.
        const std::string text = File();
        // The data begins after the prologue's closing "dopic", whose five letters and CR LF are
        // the 7 taken off. At width 61 and height 3 this leaves 3 x (122 + 4) = 378 bytes, and at
        // width 0 the 6 bytes of three empty lines.
        const size_t data = text.find("%%Trailer") - text.find("dopic\r\n") - 7;
        EXPECT_EQ(data, height * (2 * c.width + 2 * (c.width / 60 + 1))) << "width " << c.width;
    }
}

// The samples lie on both sides of the step from 9 to A, in either nibble. Unequal nibbles expose
// a swap: 0x9F would come out as F9.
TEST_F(EpsSaveLayout, DigitsAreUpperCaseHighNibbleFirst) {
    struct Case {
        uint8_t byte;
        const char* digits;
    };
    const Case cases[] = {{0x9F, "9F"}, {0xA0, "A0"}, {0x0A, "0A"}, {0xFF, "FF"},
                          {0x00, "00"}, {0x90, "90"}, {0x09, "09"}, {0xAB, "AB"}};
    for (const Case& c : cases) {
        SetSize(1, 1);
        conversion.sample = [&c](int32_t, uint32_t) { return c.byte; };
        ASSERT_EQ(Save(), RESULT_SUCCESS);
        EXPECT_EQ(Lines(File())[PROLOGUE_LINES], c.digits);
    }
}

TEST_F(EpsSaveLayout, EveryByteValueIsEncoded) {
    // 256 samples are 512 digits, cut into four lines of 120 and one of 32. They are joined again
    // below, so that the comparison does not depend on the cuts.
    SetSize(256, 1);
    conversion.sample = [](int32_t x, uint32_t) { return static_cast<uint8_t>(x); };
    ASSERT_EQ(Save(), RESULT_SUCCESS);
    std::string expected;
    for (int b = 0; b < 256; ++b) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", b);
        expected += digits;
    }
    const auto lines = Lines(File());
    std::string joined;
    for (size_t i = PROLOGUE_LINES; i < lines.size() - TRAILER_LINES; ++i) {
        joined += lines[i];
    }
    EXPECT_EQ(joined, expected);
}

// With no rows to fetch, GetRows is not called and the trailer follows the prologue directly. The
// save still counts as a success and returns Init's own value instead of one fixed code.
TEST_F(EpsSaveLayout, NoRowsGiveThePrologueAndTrailerAndInitsResult) {
    SetSize(5, 0);
    conversion.initResult = 3; // any success above 1 is passed on
    EXPECT_EQ(Save(), 3);
    EXPECT_EQ(conversion.getRowsCalls, 0);
    const auto lines = Lines(File());
    ASSERT_EQ(lines.size(), PROLOGUE_LINES + TRAILER_LINES);
    EXPECT_EQ(lines[PROLOGUE_LINES], "%%Trailer");
    EXPECT_EQ(lines[PROLOGUE_LINES + 1], "showpage");
}

// Init has to receive the caller's user pointer itself and a callback that is not empty, and to be
// told that rows will be asked for one at a time.
TEST_F(EpsSaveLayout, PassesTheRecordsValuesToTheConversion) {
    int userData = 0;
    record.pUserData = &userData;
    record.pfnCallback = [](const BitmapHandle*, int32_t, int32_t, void*) { return 1; };
    ASSERT_EQ(Save(), RESULT_SUCCESS);
    EXPECT_EQ(conversion.bitsAsked, 8);
    EXPECT_EQ(conversion.rowsPerCallAsked, 1u);
    EXPECT_EQ(conversion.userDataAtInit, &userData);
    EXPECT_TRUE(conversion.callbackPassed);
}

// Both overloads, char and uint8_t, take the length from the terminating zero. The log shows what
// each write was asked to store, the file what was really stored.
TEST(EpsWriteText, WritesTheTextWithoutItsZeroInOneWrite) {
    std::vector<std::string> log;
    CountingMemoryFiles files(&log);
    KernelCodecsRedirects redirects = files.set;
    SAVEDISPATCH record(redirects);
    KernelStream* stream = redirects.Open("t", OPEN_MODE_CREATE, ACCESS_READ_WRITE, SHARE_WRITE);
    ASSERT_NE(stream, nullptr);

    EXPECT_EQ(EpsWriteText(&record, stream, "abc\r\n"), RESULT_SUCCESS);
    EXPECT_EQ(EpsWriteText(&record, stream, reinterpret_cast<const uint8_t*>("de")),
              RESULT_SUCCESS);
    // Writes now store less than they are given: EpsWriteText answers 0, and the file ends in "fg"
    // although "fgh" was passed.
    files.shortWrite = [](size_t, std::string_view) { return true; };
    EXPECT_EQ(EpsWriteText(&record, stream, "fgh"), 0);
    // The cast picks an overload, since a bare nullptr would fit both.
    EXPECT_EQ(EpsWriteText(&record, stream, static_cast<const char*>(nullptr)),
              RESULT_INVALID_PARAMETER);
    EXPECT_EQ(EpsWriteText(&record, nullptr, "x"), RESULT_INVALID_PARAMETER);
    // Three entries for five calls: a null text and a null stream are turned away before anything
    // is written.
    EXPECT_EQ(files.Writes(), (std::vector<std::string>{"abc\r\n", "de", "fgh"}));
    redirects.Close(stream);
    EXPECT_EQ(files.Contents("t"), "abc\r\ndefg");
}

} // namespace
} // namespace PixmoraTest
