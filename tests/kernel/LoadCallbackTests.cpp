/*
 * Feeds StoreRowsCallback rows from a flat byte buffer and checks the raw storage of the bitmap it
 * fills. In the buffer, rows follow each other without padding, while the bitmap's lines are
 * padded to a multiple of 4 bytes. The file info, when it has sizes, sets the distance between
 * source rows; the bitmap limits how much of each is kept; and the view perspective picks the
 * storage line. Invalid calls must return RESULT_INVALID_PARAMETER and leave the pixels alone.
 */
#include "host/KernelMethods.h"
#include "host/Results.h"
#include "kernel/LoadCallback.h"

#include <gtest/gtest.h>

namespace Pixmora::Kernel {
namespace {

using Codecs::Interfaces::ROW_FLAG_ROWS;

// An 8-bit bitmap of 5 x 3 (8 bytes per line) and a buffer of the bytes 0x10, 0x11, ...
class LoadCallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&bitmap_, sizeof bitmap_, 5, 3, 8), RESULT_SUCCESS);
        for (int i = 0; i < 64; ++i) {
            // The 64 values are all different, so a stored byte tells where it came from: 0x15 is
            // byte 5 of the buffer.
            rows_[i] = static_cast<uint8_t>(0x10 + i);
        }
    }
    // Without file info, the callback falls back to the bitmap's own row length, 5 bytes here.
    int32_t Store(int32_t row, int32_t lines, FILEINFO* info = nullptr) {
        return StoreRowsCallback(info, &bitmap_, rows_, ROW_FLAG_ROWS, row, lines, nullptr);
    }
    // Counts lines in storage order, whatever the view perspective, and includes the 3 padding
    // bytes so that tests can see whether they were touched.
    std::vector<uint8_t> StorageRow(int32_t storageRow) const {
        const uint8_t* p = bitmap_.Row(storageRow);
        return {p, p + bitmap_.BytesPerLine};
    }
    // What describing an 8-bit file of `width` pixels a row leaves.
    static FILEINFO EightBit(int32_t width) {
        FILEINFO info;
        // Only width and depth are filled in, and they are enough to derive the row length: 2
        // pixels of 8 bits make 2 bytes.
        info.Width = width;
        info.BitsPerPixel = 8;
        return info;
    }
    BitmapHandle bitmap_;
    uint8_t rows_[64] = {};
};

TEST_F(LoadCallbackTest, RowsLandByViewPerspective) {
    struct Case {
        int32_t view;
        int32_t storageOfRow0;
    } cases[] = {{VIEW_TOP_LEFT, 0}, {VIEW_BOTTOM_LEFT, 2}};
    for (const Case& c : cases) {
        // Clears what the previous view stored, which would otherwise still be in its line.
        std::fill(bitmap_.Data.begin(), bitmap_.Data.end(), 0);
        bitmap_.ViewPerspective = c.view;
        ASSERT_EQ(Store(0, 1), RESULT_SUCCESS);
        EXPECT_EQ(StorageRow(c.storageOfRow0),
                  (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13, 0x14, 0, 0, 0}))
            << "view " << c.view;
        EXPECT_EQ(StorageRow(1), std::vector<uint8_t>(8, 0)) << "view " << c.view;
    }
}

TEST_F(LoadCallbackTest, SeveralRowsFollowEachOtherInTheBuffer) {
    bitmap_.ViewPerspective = VIEW_BOTTOM_LEFT;
    ASSERT_EQ(Store(1, 2), RESULT_SUCCESS);
    EXPECT_EQ(StorageRow(1), (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13, 0x14, 0, 0, 0}));
    EXPECT_EQ(StorageRow(0), (std::vector<uint8_t>{0x15, 0x16, 0x17, 0x18, 0x19, 0, 0, 0}));
    EXPECT_EQ(StorageRow(2), std::vector<uint8_t>(8, 0));
}

// A narrow file row of 2 bytes fills only the first 2 bytes of each line. A wide one of 7 is cut
// to the bitmap's 5, but the next row still starts 7 bytes on, at 0x17.
TEST_F(LoadCallbackTest, TheFileRowLengthGivesTheStrideAndTheCut) {
    FILEINFO narrow = EightBit(2);
    ASSERT_EQ(Store(0, 2, &narrow), RESULT_SUCCESS);
    EXPECT_EQ(StorageRow(0), (std::vector<uint8_t>{0x10, 0x11, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(StorageRow(1), (std::vector<uint8_t>{0x12, 0x13, 0, 0, 0, 0, 0, 0}));

    FILEINFO wide = EightBit(7);
    ASSERT_EQ(Store(1, 2, &wide), RESULT_SUCCESS);
    EXPECT_EQ(StorageRow(1), (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13, 0x14, 0, 0, 0}));
    EXPECT_EQ(StorageRow(2), (std::vector<uint8_t>{0x17, 0x18, 0x19, 0x1A, 0x1B, 0, 0, 0}));

    FILEINFO unknown; // no sizes: the bitmap's own row length
    ASSERT_EQ(Store(2, 1, &unknown), RESULT_SUCCESS);
    EXPECT_EQ(StorageRow(2), (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13, 0x14, 0, 0, 0}));
}

// Ten 1-bit pixels take 2 bytes, in a line padded to 4. If whole lines were copied, 0x12 and 0x13
// would appear in the padding of the first line.
TEST_F(LoadCallbackTest, PackedRowsStopAtTheirLastByte) {
    BitmapHandle mono;
    ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&mono, sizeof mono, 10, 2, 1), RESULT_SUCCESS);
    ASSERT_EQ(StoreRowsCallback(nullptr, &mono, rows_, ROW_FLAG_ROWS, 0, 2, nullptr),
              RESULT_SUCCESS);
    const std::vector<uint8_t> expected = {0x10, 0x11, 0, 0, 0x12, 0x13, 0, 0};
    EXPECT_EQ(mono.Data, expected);
}

TEST_F(LoadCallbackTest, RefusesRowsOutsideAndBadBitmaps) {
    // With 3 rows, row 3 is already outside, and 2 + 2 passes the end although row 2 itself would
    // fit. INT32_MAX + 2 does not fit in int32_t, so the range check must not rely on that sum.
    struct Case {
        const char* what;
        int32_t row, lines;
    } cases[] = {
        {"negative row", -1, 1},   {"row past the end", 3, 1},     {"lines past the end", 2, 2},
        {"negative lines", 0, -1}, {"row overflow", INT32_MAX, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Store(c.row, c.lines), RESULT_INVALID_PARAMETER) << c.what;
    }
    // No refused call may have stored part of its rows, not even the one whose first row was
    // valid.
    EXPECT_TRUE(
        std::all_of(bitmap_.Data.begin(), bitmap_.Data.end(), [](uint8_t b) { return b == 0; }));
    // Zero lines is a valid request that does nothing, unlike a negative count.
    EXPECT_EQ(Store(0, 0), RESULT_SUCCESS);
    EXPECT_EQ(StoreRowsCallback(nullptr, &bitmap_, nullptr, 0, 0, 1, nullptr),
              RESULT_INVALID_PARAMETER);
    EXPECT_EQ(StoreRowsCallback(nullptr, nullptr, rows_, 0, 0, 1, nullptr),
              RESULT_INVALID_PARAMETER);

    // Has dimensions but no storage, and is not marked as allocated.
    BitmapHandle unallocated;
    unallocated.Width = 4;
    unallocated.Height = 3;
    unallocated.BitsPerPixel = 8;
    EXPECT_EQ(StoreRowsCallback(nullptr, &unallocated, rows_, 0, 0, 1, nullptr),
              RESULT_INVALID_PARAMETER);
    // Marked allocated but without storage: refused, not written past.
    unallocated.Flags.Allocated = true;
    unallocated.BytesPerLine = 4;
    EXPECT_EQ(StoreRowsCallback(nullptr, &unallocated, rows_, 0, 0, 1, nullptr),
              RESULT_INVALID_PARAMETER);
}

} // namespace
} // namespace Pixmora::Kernel
