/*
 * Drives EpsLoadRaster through LoadFixture. A test hands the text of an EPS file to Load and then
 * looks at the result code, the bitmap, the rows that reached the callback and the recorded stream
 * calls. Fixture state lasts from one Load to the next within a test: rows and counts pile up
 * until cleared, and changed fields of the load record stay changed. That is why loops clear the
 * rows or point the record at a fresh bitmap. Most tests also check that the stream was closed,
 * whatever the result.
 */
#include "HexRows.h"
#include "LoadFixture.h"
#include "host/FormatCodes.h"
#include "tests/inspect/FailingAllocation.h"
#include "tests/support/RasterEps.h"

#include "host/Delegates.h"
#include "host/KernelMethods.h"
#include "host/Redirects.h"
#include "host/Results.h"
#include "kernel/LoadCallback.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;
using Pixmora::Tests::RasterEpsPrologue;
using PixmoraTest::HexRows;
using PixmoraTest::LoadFixture;
using PixmoraTest::PatternRows;
using Bytes = std::vector<uint8_t>;
using Rows = std::vector<Bytes>;

// Starts the files whose image call is written out by hand; the others begin with
// RasterEpsPrologue.
const std::string PS = "%!PS-Adobe-3.0 EPSF-3.0\r\n";
const std::string TRAILER = Pixmora::Tests::RASTER_EPS_TRAILER;

// The writer's file of a 2 x 2 picture, top row 00 FF, bottom row 80 0A.
const std::string TWO_BY_TWO = Pixmora::Tests::TwoByTwoEps();

TEST_F(LoadFixture, LoadsTheWritersTwoByTwoFile) {
    ASSERT_EQ(Load(TWO_BY_TWO), RESULT_SUCCESS);
    EXPECT_TRUE(bitmap.Flags.Allocated);
    EXPECT_EQ(bitmap.Width, 2);
    EXPECT_EQ(bitmap.Height, 2);
    EXPECT_EQ(bitmap.BitsPerPixel, 8);
    EXPECT_EQ(bitmap.ViewPerspective, VIEW_TOP_LEFT);
    ASSERT_EQ(bitmap.nColors, 256);
    ASSERT_EQ(bitmap.Palette.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(bitmap.Palette[i].rgbRed, i);
        EXPECT_EQ(bitmap.Palette[i].rgbGreen, i);
        EXPECT_EQ(bitmap.Palette[i].rgbBlue, i);
        EXPECT_EQ(bitmap.Palette[i].rgbReserved, 255); // the kernel's default alpha
    }
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].bytes, (Bytes{0x00, 0xFF}));
    // The first row carries 7 and the last one 11. A row that is both carries 7 | 11 = 15, as the
    // one-row test expects.
    EXPECT_EQ(rows[0].flags, 7u);
    EXPECT_EQ(rows[0].index, 0);
    EXPECT_EQ(rows[1].bytes, (Bytes{0x80, 0x0A}));
    EXPECT_EQ(rows[1].flags, 11u);
    EXPECT_EQ(rows[1].index, 1);
    for (const Row& row : rows) {
        EXPECT_EQ(row.lines, 1);
    }
    EXPECT_FALSE(wrongRecords);

    // One open serves the whole load: the description and the pixels are read from the same
    // stream.
    ASSERT_EQ(io.OpenCalls().size(), 1u);
    EXPECT_EQ(io.OpenCalls()[0].name, "file.eps");
    EXPECT_EQ(io.OpenCalls()[0].mode, OPEN_MODE_OPEN);
    EXPECT_EQ(io.OpenCalls()[0].access, ACCESS_READ);
    EXPECT_EQ(io.OpenCalls()[0].share, SHARE_READ);
    EXPECT_EQ(io.counts().close, 1);
    EXPECT_EQ(info.Format, EPS_FORMAT_RASTER);
    EXPECT_EQ(info.SizeMem, 8);
}

TEST_F(LoadFixture, StoresTheRowsThroughTheKernelsCallback) {
    // Replaces the fixture's collecting callback, so the pixels are checked in the bitmap itself
    // and the fixture's row list plays no part.
    load.pfnCallback = StoreRowsCallback;
    ASSERT_EQ(Load(TWO_BY_TWO), RESULT_SUCCESS);
    EXPECT_EQ(Bytes(bitmap.Row(0), bitmap.Row(0) + 2), (Bytes{0x00, 0xFF}));
    EXPECT_EQ(Bytes(bitmap.Row(1), bitmap.Row(1) + 2), (Bytes{0x80, 0x0A}));
}

TEST_F(LoadFixture, GivesAOneRowImageBothFlags) {
    ASSERT_EQ(Load(RasterEpsPrologue(1, 1) + "7E\r\n" + TRAILER), RESULT_SUCCESS);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].flags, 15u);
    EXPECT_EQ(rows[0].bytes, Bytes{0x7E});
}

// Line breaks never matter: the writer's 59-, 60- and 61-byte rows, and the same digits
// arranged otherwise, load alike.
TEST_F(LoadFixture, LoadsRowsWhateverTheirLineBreaks) {
    for (size_t width : {59u, 60u, 61u}) {
        const Rows image = PatternRows(width, 4);
        std::string oneLine;
        // Strips the line breaks from each row's digits, which leaves the whole picture as one
        // run.
        for (const Bytes& row : image) {
            for (char c : HexRows({row})) {
                if (c != '\r' && c != '\n') {
                    oneLine += c;
                }
            }
        }
        std::string scattered;
        for (size_t i = 0; i < oneLine.size(); ++i) {
            scattered += oneLine[i];
            // A space follows every digit whose index divides by 5, otherwise a blank line follows
            // those that divide by 11. Digit 0 is the high half of the first byte, so the very
            // first space already splits a pair, and so does the blank line after digit 22.
            scattered += i % 5 == 0 ? " " : (i % 11 == 0 ? "\r\n\r\n" : "");
        }
        for (const std::string& data : {HexRows(image), oneLine + "\r\n", scattered}) {
            SCOPED_TRACE("width " + std::to_string(width));
            // Three layouts are loaded for each width, and the count of 4 below holds only if the
            // list starts empty.
            rows.clear();
            ASSERT_EQ(Load(RasterEpsPrologue(static_cast<uint32_t>(width), 4) + data + TRAILER),
                      RESULT_SUCCESS);
            ASSERT_EQ(rows.size(), 4u);
            for (size_t y = 0; y < 4; ++y) {
                EXPECT_EQ(rows[y].bytes, image[y]);
            }
        }
    }
}

TEST_F(LoadFixture, LoadsTheSameRowsWhateverTheNominalBufferSize) {
    const Rows image = PatternRows(61, 5);
    const std::string file = RasterEpsPrologue(61, 5) + HexRows(image) + TRAILER;
    // Sizes 1, 3 and 7 make digit pairs fall across two reads, so a half-read pair has to survive
    // a refill of the window.
    for (uint32_t size : {0u, 1u, 2u, 3u, 7u, 4096u}) {
        SCOPED_TRACE("nominal buffer size " + std::to_string(size));
        rows.clear();
        // The counts add up over loads, and the walk below needs those of this load alone.
        io.counts().readCounts.clear();
        load.uNominalBufSize = size;
        ASSERT_EQ(Load(file), RESULT_SUCCESS);
        ASSERT_EQ(rows.size(), 5u);
        for (size_t y = 0; y < 5; ++y) {
            EXPECT_EQ(rows[y].bytes, image[y]);
        }
        // After the description's header and read-ahead block, every read asks for the whole
        // window; a nominal size of 0 is taken as 1.
        const int32_t window = static_cast<int32_t>(size == 0 ? 1 : size);
        // Walks back over the reads that asked for the window size; what is left in front must be
        // the description's, 30 and then blocks of 4096. With a window of 4096 the walk swallows
        // those blocks too and only the 30 remains, which still passes.
        size_t i = io.counts().readCounts.size();
        while (i > 0 && io.counts().readCounts[i - 1] == window) {
            --i;
        }
        // At least one read must have used the window, or the loop above proved nothing.
        EXPECT_GT(io.counts().readCounts.size(), i);
        for (size_t k = 0; k < i; ++k) {
            EXPECT_EQ(io.counts().readCounts[k], k == 0 ? 30 : 4096);
        }
        EXPECT_TRUE(Closed());
    }
}

TEST_F(LoadFixture, StopsWhereTheCallbackSays) {
    // Rows count from 0, so stopping at row 5 means six rows were delivered. Load returns the
    // callback's value as it is, be it 0 or -7.
    stopAtRow = 5;
    stopWith = 0;
    EXPECT_EQ(Load(RasterEpsPrologue(3, 10) + HexRows(PatternRows(3, 10)) + TRAILER), 0);
    EXPECT_EQ(rows.size(), 6u);
    EXPECT_EQ(io.counts().close, 1);
    rows.clear();
    stopAtRow = 0;
    stopWith = -7;
    EXPECT_EQ(Load(TWO_BY_TWO), -7);
    EXPECT_EQ(rows.size(), 1u);
    // Two because the counter runs on from the first load: each stopped load closes its stream
    // once.
    EXPECT_EQ(io.counts().close, 2);
}

TEST_F(LoadFixture, RefusesDepthsItCannotLoadWithoutTouchingTheBitmap) {
    // A successful load sets the view to top left, so starting from another value shows whether a
    // refused one touched the bitmap.
    bitmap.ViewPerspective = VIEW_BOTTOM_LEFT;
    bitmap.Order = ORDER_BGR;
    // These describe 2 bits, 2 components of 8 bits, 16 bits and 5 components of 8 bits: 2, 16, 16
    // and 40 bits per pixel.
    for (const char* call : {"4 4 2 [] {} image", "4 4 8 [] {} false 2 colorimage",
                             "4 4 16 [] {} image", "4 4 8 [] {} true 5 colorimage"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(Load(PS + call + "\r\n00000000\r\n"), RESULT_FORMAT);
        EXPECT_FALSE(bitmap.Flags.Allocated);
        EXPECT_EQ(bitmap.nColors, 0);
        EXPECT_EQ(bitmap.ViewPerspective, VIEW_BOTTOM_LEFT);
        EXPECT_EQ(bitmap.Order, ORDER_BGR);
        EXPECT_TRUE(rows.empty());
        EXPECT_TRUE(Closed());
    }
}

TEST_F(LoadFixture, KeepsAnAllocatedBitmap) {
    // Larger than the 2 x 2 file both ways, so a second initialisation would show in the width and
    // the height.
    ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&bitmap, bitmap.uStructSize, 5, 4, 8), RESULT_SUCCESS);
    ASSERT_EQ(Load(TWO_BY_TWO), RESULT_SUCCESS);
    EXPECT_EQ(bitmap.Width, 5); // not initialised again
    EXPECT_EQ(bitmap.Height, 4);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].bytes, (Bytes{0x00, 0xFF})); // the file's bytes per row
    // A narrower allocated bitmap: rows still have the file's length and the kernel's callback
    // stores what fits.
    BitmapHandle narrow;
    // One pixel wide against 200 bytes per file row: the loader does not cut the row, so the
    // callback has to.
    ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&narrow, narrow.uStructSize, 1, 2, 8), RESULT_SUCCESS);
    load.pBitmap = &narrow;
    load.pfnCallback = StoreRowsCallback;
    const Rows image = PatternRows(200, 2);
    ASSERT_EQ(Load(RasterEpsPrologue(200, 2) + HexRows(image) + TRAILER), RESULT_SUCCESS);
    EXPECT_EQ(narrow.Row(0)[0], image[0][0]);
    EXPECT_EQ(narrow.Row(1)[0], image[1][0]);
}

TEST_F(LoadFixture, KeepsTheCallersOrderWhenItIsRgbOrBgr) {
    // Each pair is the order before and after loading: 0 and 1 are kept, while 2 and -1, which are
    // neither order, become 0.
    const std::vector<std::pair<int32_t, int32_t>> cases = {{0, 0}, {1, 1}, {2, 0}, {-1, 0}};
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before);
        // Not allocated yet, so the loader initialises it and has to carry the order through that
        // step.
        BitmapHandle fresh;
        fresh.Order = before;
        fresh.ViewPerspective = VIEW_BOTTOM_LEFT;
        load.pBitmap = &fresh;
        ASSERT_EQ(Load(TWO_BY_TWO), RESULT_SUCCESS);
        EXPECT_EQ(fresh.Order, after);
        EXPECT_EQ(fresh.ViewPerspective, VIEW_TOP_LEFT);
    }
}

// A description the loader cannot use (EpsGetInfo answers 0 and the kernel's earlier values
// stay) with no pixels: no row, result 1.
TEST_F(LoadFixture, DeliversNoRowsForAnImageWithoutPixels) {
    // Zero and negative, for the height and for the width.
    const std::vector<std::pair<int32_t, int32_t>> sizes = {{5, 0}, {5, -3}, {0, 5}, {-2, 5}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        BitmapHandle fresh;
        load.pBitmap = &fresh;
        // Set by hand because the text below has no image call to replace these values.
        info.Width = width;
        info.Height = height;
        info.BitsPerPixel = 8;
        // The digits after showpage look like pixel data but must not turn into a row.
        EXPECT_EQ(Load(PS + "showpage\r\n00FF\r\n"), RESULT_SUCCESS);
        EXPECT_TRUE(rows.empty());
        EXPECT_TRUE(fresh.Flags.Allocated); // an empty bitmap
        EXPECT_TRUE(Closed());
    }
}

TEST_F(LoadFixture, GivesEachDepthItsPaletteAndRowLength) {
    struct Case {
        const char* name;
        std::string call;
        std::string data;
        // Two to the power of the depth up to 8 bits, so 2, 16 or 256, and 0 where the pixels hold
        // colours themselves.
        int32_t nColors;
        // Left empty where there is nothing to compare; the 256 greys are checked in the first
        // test.
        std::vector<uint8_t> levels; // the palette's grey levels
        // Rows are the file's bytes, padding included: three 4-bit pixels take two bytes, and the
        // unused last digit of A1B2 stays in the row.
        Rows expected;
    };
    // 15 is white, as PostScript shows 4-bit grey.
    std::vector<uint8_t> sixteen;
    // 17 * k spreads 0 to 15 evenly over 0 to 255, since 17 * 15 = 255.
    for (int k = 0; k < 16; ++k) {
        sixteen.push_back(static_cast<uint8_t>(17 * k));
    }
    const std::vector<Case> cases = {
        {"1 bit",
         "10 2 1 [] {} image",
         "FFC0\r\n0140\r\n",
         2,
         {0, 255},
         {{0xFF, 0xC0}, {0x01, 0x40}}},
        {"4 bits",
         "3 2 4 [] {} image",
         "A1B2\r\nC3D4\r\n",
         16,
         sixteen,
         {{0xA1, 0xB2}, {0xC3, 0xD4}}},
        {"24 bits",
         "2 1 8 [] {} false 3 colorimage",
         "010203040506\r\n",
         0,
         {},
         {{1, 2, 3, 4, 5, 6}}},
        {"32 bits",
         "1 2 8 [] {} true 4 colorimage",
         "01020304\r\nFFFEFDFC\r\n",
         0,
         {},
         {{1, 2, 3, 4}, {0xFF, 0xFE, 0xFD, 0xFC}}},
        {"lower case is hexadecimal", "2 1 8 [] {} image", "0aff\r\n", 256, {}, {{0x0A, 0xFF}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapHandle fresh;
        load.pBitmap = &fresh;
        rows.clear();
        ASSERT_EQ(Load(PS + c.call + "\r\n" + c.data + TRAILER), RESULT_SUCCESS);
        EXPECT_EQ(fresh.nColors, c.nColors);
        // An ASSERT, because the loop below indexes the palette by the expected levels.
        ASSERT_EQ(fresh.Palette.size(), static_cast<size_t>(c.nColors));
        for (size_t i = 0; i < c.levels.size(); ++i) {
            EXPECT_EQ(fresh.Palette[i].rgbRed, c.levels[i]);
            EXPECT_EQ(fresh.Palette[i].rgbGreen, c.levels[i]);
            EXPECT_EQ(fresh.Palette[i].rgbBlue, c.levels[i]);
        }
        ASSERT_EQ(rows.size(), c.expected.size());
        for (size_t y = 0; y < rows.size(); ++y) {
            EXPECT_EQ(rows[y].bytes, c.expected[y]);
        }
    }
}

TEST_F(LoadFixture, DeliversEveryRowOfATruncatedFile) {
    // Three rows declared; one and a half digit pairs of the second arrive.
    ASSERT_EQ(Load(RasterEpsPrologue(2, 3) + "0102\r\n0A"), RESULT_SUCCESS);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].bytes, (Bytes{0x01, 0x02}));
    EXPECT_EQ(rows[1].bytes, (Bytes{0x0A, 0x00}));
    // All zero, not the 01 02 of the first row: a row without data must not show what the row
    // buffer held before.
    EXPECT_EQ(rows[2].bytes, (Bytes{0x00, 0x00}));
    EXPECT_EQ(rows[2].flags, 11u);
    // Cut inside a pair: the high digit stays.
    rows.clear();
    ASSERT_EQ(Load(RasterEpsPrologue(2, 2) + "01F"), RESULT_SUCCESS);
    ASSERT_EQ(rows.size(), 2u);
    // The single F fills the high half of its byte and the low half stays 0, hence F0.
    EXPECT_EQ(rows[0].bytes, (Bytes{0x01, 0xF0}));
    EXPECT_EQ(rows[1].bytes, (Bytes{0x00, 0x00}));
}

TEST_F(LoadFixture, AnswersNoMemoryForImagesTooLargeForTheKernel) {
    // 268435457 is 2^28 + 1, and 1000 x 1000000 is 10^9 pixels. A width of 2^30 at 8 bits, or of
    // 2^29 at 32 bits, makes rows of 2^33 and 2^34 bits, more than a 32-bit count can hold.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a width of 2^30", "1073741824 1 8 [] {} image"},
        {"a width of 2^29 at 32 bits", "536870912 1 8 [] {} true 4 colorimage"},
        {"a width just past the kernel's pixel limit", "268435457 1 8 [] {} image"},
        {"a height beyond the kernel's pixel limit", "1000 1000000 8 [] {} image"},
        {"the largest width and height", "2147483647 2147483647 1 [] {} image"},
    };
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        BitmapHandle fresh;
        load.pBitmap = &fresh;
        EXPECT_EQ(Load(PS + call + "\r\n00\r\n"), RESULT_NO_MEMORY);
        EXPECT_TRUE(rows.empty());
        EXPECT_TRUE(Closed());
    }
    // An allocated bitmap lets neither an unrepresentable row nor a file past the kernel's
    // pixel limit through: the row buffer would be sized from the file's width.
    load.pBitmap = &bitmap;
    // Since an allocated bitmap is not initialised again, the refusals below cannot come from
    // Pxm_InitBitmap; the loader has to check the file's size itself.
    ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&bitmap, bitmap.uStructSize, 2, 2, 8), RESULT_SUCCESS);
    // The width alone is enough for a refusal, even with a height of 0. 100000 x 100000 has short
    // rows but 10^10 pixels in all.
    for (const char* call : {"1073741824 1 8 [] {} image", "268435457 1 8 [] {} image",
                             "268435457 0 8 [] {} image", "100000 100000 8 [] {} image"}) {
        SCOPED_TRACE(call);
        rows.clear();
        EXPECT_EQ(Load(PS + call + "\r\n00\r\n"), RESULT_NO_MEMORY);
        EXPECT_TRUE(rows.empty());
        EXPECT_TRUE(Closed());
        // The caller's bitmap keeps its own size after a refusal.
        EXPECT_EQ(bitmap.Width, 2);
    }
}

TEST_F(LoadFixture, AnswersNoMemoryWhenABufferIsNotAvailable) {
    const std::string file = RasterEpsPrologue(1001, 2) + HexRows(PatternRows(1001, 2)) + TRAILER;
    // FailAllocation picks its victim by size, so the input buffer gets an unusual one that other
    // allocations are unlikely to share.
    load.uNominalBufSize = 777;
    struct Case {
        const char* name;
        size_t size;
    };
    // The row buffer is expected to take 4 bytes per pixel of width plus 16, even at 8 bits: 1001
    // * 4 + 16 = 4020. If the loader's sizing changes, this number has to change with it.
    for (const Case& c : {Case{"the input buffer", 777}, Case{"the row buffer", 1001 * 4 + 16}}) {
        SCOPED_TRACE(c.name);
        BitmapHandle fresh;
        load.pBitmap = &fresh;
        PixmoraTest::FailAllocation(c.size);
        EXPECT_EQ(Load(file), RESULT_NO_MEMORY);
        // Shows that the chosen allocation was really reached and refused, so the result has the
        // intended cause.
        EXPECT_TRUE(PixmoraTest::AllocationFailed());
        EXPECT_TRUE(rows.empty());
        EXPECT_TRUE(Closed());
        EXPECT_TRUE(fresh.Flags.Allocated); // prepared before the buffers
        EXPECT_EQ(fresh.ViewPerspective, VIEW_TOP_LEFT);
    }
}

TEST_F(LoadFixture, RefusesMissingFieldsBeforeOpening) {
    EXPECT_EQ(EpsLoadRaster(nullptr, &info), RESULT_INVALID_PARAMETER);
    EXPECT_EQ(EpsLoadRaster(&load, nullptr), RESULT_INVALID_PARAMETER);
    load.pBitmap = nullptr;
    EXPECT_EQ(Load(TWO_BY_TWO), RESULT_INVALID_PARAMETER);
    load.pBitmap = &bitmap;
    // Each field is put back before the next is taken away, so every refusal has a single missing
    // field as its cause.
    const auto callback = load.pfnCallback;
    load.pfnCallback = nullptr;
    EXPECT_EQ(Load(TWO_BY_TWO), RESULT_INVALID_PARAMETER);
    load.pfnCallback = callback;
    load.pszFile.reset();
    EXPECT_EQ(Load(TWO_BY_TWO), RESULT_INVALID_PARAMETER);
    // Still 0 after five refusals: the arguments are checked before any file is touched.
    EXPECT_EQ(io.counts().open, 0);
    // An empty name is a name: the file is not there.
    load.pszFile = "";
    EXPECT_EQ(Load(TWO_BY_TWO), RESULT_FILE_OPEN);
    load.pszFile = "missing.eps";
    EXPECT_EQ(Load(TWO_BY_TWO), RESULT_FILE_OPEN);
    // Both opens failed, so there was no stream to close.
    EXPECT_EQ(io.counts().close, 0);
    EXPECT_FALSE(bitmap.Flags.Allocated);
}

// An error raised by the callback passes on, and the stream is still closed.
TEST_F(LoadFixture, ClosesTheStreamWhenTheCallbackThrows) {
    // The return type must be written out: the body only throws, so it would be deduced as void
    // and not fit the callback's type.
    load.pfnCallback = [](FILEINFO*, BitmapHandle*, uint8_t*, uint32_t, int32_t, int32_t,
                          void*) -> int32_t { throw std::runtime_error("callback"); };
    EXPECT_THROW(Load(TWO_BY_TWO), std::runtime_error);
    // The exception leaves the loader midway through the rows, so the close must happen during
    // unwinding or in a handler and not only at the normal end.
    EXPECT_EQ(io.counts().close, 1);
}

} // namespace
