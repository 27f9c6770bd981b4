/*
 * Pins down how a bitmap gets its memory and its palette, and what the settings hold before anyone
 * changes them. Initialising is taken from good sizes through bad arguments to sizes that are
 * refused for want of memory, and the two kinds of refusal have different result codes. The pixel
 * limit is state of the whole process, so the tests that move it run in a fixture that restores
 * it. The palette tests reuse one handle from call to call, so their steps depend on the order
 * they stand in.
 */
#include "host/Bitmap.h"
#include "host/KernelMethods.h"
#include "host/Results.h"
#include "kernel/KernelSettings.h"
#include "tests/kernel/Sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Pixmora::Kernel {
namespace {

// Puts the pixel limit back, whatever a test did to it.
class BitmapTest : public ::testing::Test {
protected:
    void TearDown() override { KernelSettings::SetMaxPixels(saved_); }
    // Read when the fixture is built, before the test body, so it is the limit from before the
    // test's own changes.
    uint64_t saved_ = KernelSettings::MaxPixels();
    BitmapHandle bitmap_;
};

// This holds only while the settings are untouched, so tests in the same process that change them
// must put them back.
TEST(KernelSettings, Defaults) {
    EXPECT_EQ(KernelSettings::MaxPixels(), uint64_t{1} << 28);
    EXPECT_EQ(KernelSettings::RenderDpi(), 72.0);
    EXPECT_EQ(KernelSettings::RenderTimeLimitSeconds(), 30.0);
    EXPECT_EQ(KernelSettings::NominalBufferSize(), 256u * 1024u);
}

TEST_F(BitmapTest, InitSetsSizesAndZeroedRows) {
    struct Case {
        int32_t width, height, bits;
        // Rows are rounded up to whole 32-bit units: (width * bits + 31) / 32 * 4. For 33 pixels
        // of 1 bit that is 64 / 32 * 4 = 8 bytes, for 3 pixels of 24 bits 103 / 32 = 3 units, or
        // 12 bytes. A width of 0 gives rows of 0 bytes; a height of 0 keeps the row size, 24 for 7
        // pixels of 24 bits, but has no data.
        int64_t bytesPerLine;
    } cases[] = {
        {1, 1, 1, 4}, {32, 2, 1, 4}, {33, 2, 1, 8},  {5, 3, 4, 4},  {9, 1, 4, 8}, {3, 2, 8, 4},
        {4, 2, 8, 4}, {5, 2, 8, 8},  {3, 2, 24, 12}, {1, 1, 32, 4}, {0, 5, 8, 0}, {7, 0, 24, 24},
    };
    for (const Case& c : cases) {
        BitmapHandle bitmap;
        bitmap.Order = ORDER_BGR;
        bitmap.ViewPerspective = VIEW_BOTTOM_LEFT;
        bitmap.nColors = 12;
        // More than the largest case needs, which is 24 bytes, so a buffer that was merely resized
        // would still show 0xEE.
        bitmap.Data.assign(64, 0xEE); // old pixels must not survive
        // The structure size is stored as given and not compared with the handle's real size; 77
        // makes that visible.
        ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&bitmap, 77, c.width, c.height, c.bits),
                  RESULT_SUCCESS)
            << c.width << "x" << c.height << "x" << c.bits;
        EXPECT_EQ(bitmap.BytesPerLine, c.bytesPerLine);
        EXPECT_EQ(bitmap.Data.size(), static_cast<size_t>(c.bytesPerLine * c.height));
        EXPECT_TRUE(
            std::all_of(bitmap.Data.begin(), bitmap.Data.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(bitmap.Width, c.width);
        EXPECT_EQ(bitmap.Height, c.height);
        EXPECT_EQ(bitmap.BitsPerPixel, c.bits);
        EXPECT_EQ(bitmap.uStructSize, 77u);
        EXPECT_TRUE(bitmap.Flags.Allocated);
        // What the codec sets is left alone.
        EXPECT_EQ(bitmap.Order, ORDER_BGR);
        EXPECT_EQ(bitmap.ViewPerspective, VIEW_BOTTOM_LEFT);
        EXPECT_EQ(bitmap.nColors, 12);
    }
}

TEST_F(BitmapTest, InitRefusesBadArguments) {
    // The depths taken elsewhere in these tests are 1, 4, 8, 24 and 32. Being a power of two or a
    // multiple of 8 is not enough, as 2, 16 and 48 show.
    struct Case {
        const char* what;
        int32_t width, height, bits;
    } cases[] = {
        {"negative width", -1, 1, 8}, {"negative height", 1, -1, 8}, {"depth 0", 1, 1, 0},
        {"depth 2", 1, 1, 2},         {"depth 16", 1, 1, 16},        {"depth 48", 1, 1, 48},
        {"depth -8", 1, 1, -8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            KernelMethods::Pxm_InitBitmap(&bitmap_, sizeof bitmap_, c.width, c.height, c.bits),
            RESULT_INVALID_PARAMETER)
            << c.what;
        // The handle is shared by all the cases, so one wrongly accepted would also show in those
        // after it.
        EXPECT_FALSE(bitmap_.Flags.Allocated) << c.what;
    }
    EXPECT_EQ(KernelMethods::Pxm_InitBitmap(nullptr, 0, 1, 1, 8), RESULT_INVALID_PARAMETER);
}

TEST_F(BitmapTest, InitRefusesImagesAboveThePixelLimit) {
    // 2^28 pixels exactly is allowed (at 1 bit that is 32 MiB); one row more is not.
    EXPECT_EQ(KernelMethods::Pxm_InitBitmap(&bitmap_, sizeof bitmap_, 16384, 16384, 1),
              RESULT_SUCCESS);
    // A fresh handle, because bitmap_ is allocated by now and could not show that a refusal leaves
    // the flag and the data alone.
    BitmapHandle tooLarge;
    EXPECT_EQ(KernelMethods::Pxm_InitBitmap(&tooLarge, sizeof tooLarge, 16384, 16385, 1),
              RESULT_NO_MEMORY);
    // The pixel count has to be worked out in 64 bits: in 32 bits this product would wrap round to
    // 1 and pass the limit.
    EXPECT_EQ(KernelMethods::Pxm_InitBitmap(&tooLarge, sizeof tooLarge, INT32_MAX, INT32_MAX, 32),
              RESULT_NO_MEMORY);
    EXPECT_FALSE(tooLarge.Flags.Allocated);
    EXPECT_TRUE(tooLarge.Data.empty());
}

TEST_F(BitmapTest, ALoweredLimitApplies) {
    // The limit counts pixels, not bytes, and is itself allowed. 10 by 10 at 24 bits passes with
    // 320 bytes, while 10 by 11 at 1 bit is refused although it needs only 44.
    KernelSettings::SetMaxPixels(100);
    EXPECT_EQ(KernelMethods::Pxm_InitBitmap(&bitmap_, sizeof bitmap_, 10, 10, 24), RESULT_SUCCESS);
    BitmapHandle other;
    EXPECT_EQ(KernelMethods::Pxm_InitBitmap(&other, sizeof other, 10, 11, 1), RESULT_NO_MEMORY);
    EXPECT_EQ(KernelMethods::Pxm_InitBitmap(&other, sizeof other, 101, 1, 8), RESULT_NO_MEMORY);
}

TEST_F(BitmapTest, SizesThatOverflowGiveNoMemory) {
    KernelSettings::SetMaxPixels(UINT64_MAX); // only the arithmetic stands guard
    // ((2^31 - 1) * 32 + 31) / 32 * 4 bytes per row times 2^31 - 1 rows passes 2^64.
    EXPECT_EQ(KernelMethods::Pxm_InitBitmap(&bitmap_, sizeof bitmap_, INT32_MAX, INT32_MAX, 32),
              RESULT_NO_MEMORY);
    EXPECT_FALSE(bitmap_.Flags.Allocated);
}

TEST_F(BitmapTest, MemoryThatCannotBeHadGivesNoMemory) {
    if (PIXMORA_TEST_UNDER_ASAN) {
        GTEST_SKIP() << "AddressSanitizer aborts where std::bad_alloc would be thrown";
    }
    // 2^58 pixels are far above the default limit, which gives the same result code; without
    // lifting it the test would pass and never reach the allocation.
    KernelSettings::SetMaxPixels(UINT64_MAX);
    // 2^60 bytes: the arithmetic holds, the memory does not.
    EXPECT_EQ(KernelMethods::Pxm_InitBitmap(&bitmap_, sizeof bitmap_, 1 << 30, 1 << 28, 32),
              RESULT_NO_MEMORY);
    EXPECT_FALSE(bitmap_.Flags.Allocated);
}

TEST_F(BitmapTest, PaletteCopiesUpTo256Entries) {
    // One entry more than is accepted, so a count of 257 still lies within the array and is
    // refused for the count alone.
    std::vector<RgbQuad> colours(257);
    for (size_t i = 0; i < colours.size(); ++i) {
        // Blue wraps at 256, so entries 0 and 256 share the value 0; green, at half the index,
        // tells them apart with 0 and 128.
        colours[i] = RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(i / 2), 3, 4};
    }
    // The counts grow on one handle, so the size check also shows that a palette replaces the last
    // one: 16 after 1 gives 16 entries, not 17.
    for (int32_t count : {0, 1, 16, 256}) {
        ASSERT_EQ(KernelMethods::Pxm_SetBitmapNewPalette(&bitmap_, colours.data(), count),
                  RESULT_SUCCESS)
            << count;
        EXPECT_EQ(bitmap_.nColors, count);
        ASSERT_EQ(bitmap_.Palette.size(), static_cast<size_t>(count));
        if (count > 0) {
            EXPECT_EQ(bitmap_.Palette.back().rgbBlue, colours[count - 1].rgbBlue);
            EXPECT_EQ(bitmap_.Palette.back().rgbGreen, colours[count - 1].rgbGreen);
        }
    }
    for (int32_t count : {257, -1}) {
        EXPECT_EQ(KernelMethods::Pxm_SetBitmapNewPalette(&bitmap_, colours.data(), count),
                  RESULT_INVALID_PARAMETER)
            << count;
        // Still the count from the last good call above: a refused palette leaves the old one's
        // count in place.
        EXPECT_EQ(bitmap_.nColors, 256);
    }
    EXPECT_EQ(KernelMethods::Pxm_SetBitmapNewPalette(nullptr, colours.data(), 1),
              RESULT_INVALID_PARAMETER);
    EXPECT_EQ(KernelMethods::Pxm_SetBitmapNewPalette(&bitmap_, nullptr, 1),
              RESULT_INVALID_PARAMETER);
    // A null pointer is fine when there is nothing to copy, and the call empties the palette.
    EXPECT_EQ(KernelMethods::Pxm_SetBitmapNewPalette(&bitmap_, nullptr, 0), RESULT_SUCCESS);
    EXPECT_EQ(bitmap_.nColors, 0);
}

TEST(KernelMethods, DefaultAlphaMakesEveryEntryOpaque) {
    std::vector<RgbQuad> palette = {{1, 2, 3, 0}, {4, 5, 6, 17}};
    // Changes the caller's entries in place. Alpha values of 0 and 17 both become 255, so one that
    // was already set is not kept, and the colours stay as they were.
    KernelMethods::Pxm_SetDefaultAlphaValues(palette);
    for (const RgbQuad& q : palette) {
        EXPECT_EQ(q.rgbReserved, 255);
    }
    EXPECT_EQ(palette[1].rgbBlue, 4);
    EXPECT_EQ(palette[1].rgbGreen, 5);
    EXPECT_EQ(palette[1].rgbRed, 6);
    KernelMethods::Pxm_SetDefaultAlphaValues({}); // nothing to do
}

} // namespace
} // namespace Pixmora::Kernel
