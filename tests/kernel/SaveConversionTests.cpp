/*
 * Checks the conversion codecs use when saving: SaveFileInit fills a save bitmap, a row buffer and
 * a state, SaveFileGetRows converts one storage row into that buffer, and SaveFileClean empties
 * the three slots again. The fixture owns one source and one set of slots, so its helpers have an
 * order: MakeSource, then SetPalette where wanted, then Init, then Get. Tests that loop over
 * several sources keep local slots and clean them in the loop. The last suite sets
 * SAVE_FLAG_KEEP_COLOR, where the depth of the rows follows the source instead of being 8 bits.
 */
#include "host/KernelMethods.h"
#include "host/Results.h"
#include "kernel/SaveConversion.h"
#include "kernel/Streams.h"

#include <gtest/gtest.h>

namespace Pixmora::Kernel {
namespace {

using Codecs::Interfaces::FILESAVECALLBACK;
using Bytes = std::vector<uint8_t>;

// Runs one conversion over a source and collects its rows; Clean always runs.
class SaveConversionTest : public ::testing::Test {
protected:
    // gtest runs this even after a failed ASSERT has left the test body, so the slots are cleaned
    // on that path as well. Clean has to cope with slots that Init filled, refused to fill or was
    // never asked to fill.
    void TearDown() override {
        SaveFileClean(&source_, saveBitmap_, flags_, rowBuffer_, state_);
        EXPECT_EQ(saveBitmap_, nullptr);
        EXPECT_EQ(rowBuffer_, nullptr);
        EXPECT_EQ(state_, nullptr);
    }
    // The rows lie in the vector without padding: the bytes per row are its size divided by the
    // height, so 900 * 200 bytes over 200 rows give 900. The height must therefore not be 0.
    // Copying through Row(y) keeps this independent of the bitmap's own row stride.
    void MakeSource(int32_t width, int32_t height, int32_t bits, const Bytes& rows) {
        ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&source_, sizeof source_, width, height, bits),
                  RESULT_SUCCESS);
        const size_t rowBytes = rows.size() / static_cast<size_t>(height);
        for (int32_t y = 0; y < height; ++y) {
            std::copy_n(rows.begin() + y * rowBytes, rowBytes, source_.Row(y));
        }
    }
    // The 1 is the number of rows each later Get may ask for; the buffer is prepared for that
    // many.
    int32_t Init(int32_t bits = 8, const FILESAVECALLBACK& callback = {}) {
        return SaveFileInit(&source_, saveBitmap_, bits, flags_, rowBuffer_, 1, callback,
                            &userData_, state_);
    }
    int32_t Get(uint32_t row, const FILESAVECALLBACK& callback = {}) {
        return SaveFileGetRows(&source_, saveBitmap_, rowBuffer_, row, 1, flags_, callback,
                               &userData_, state_);
    }
    // Every storage row, converted.
    std::vector<Bytes> AllRows() {
        std::vector<Bytes> rows;
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
        EXPECT_EQ(Init(), RESULT_SUCCESS);
        for (int32_t y = 0; y < source_.Height; ++y) {
            EXPECT_EQ(Get(static_cast<uint32_t>(y)), RESULT_SUCCESS);
            // Copied at once, because the next Get writes into the same buffer. Width bytes make a
            // whole row only because the output is 8 bits per pixel.
            rows.emplace_back(rowBuffer_, rowBuffer_ + source_.Width);
        }
        return rows;
    }
    void SetPalette(const std::vector<RgbQuad>& palette) {
        ASSERT_EQ(KernelMethods::Pxm_SetBitmapNewPalette(&source_, palette.data(),
                                                         static_cast<int32_t>(palette.size())),
                  RESULT_SUCCESS);
    }

    BitmapHandle source_;
    // These three belong together: Init fills them, Get reads them, Clean sets them back to null.
    BitmapHandle* saveBitmap_ = nullptr;
    uint8_t* rowBuffer_ = nullptr;
    SAVEFILESTRUCT* state_ = nullptr;
    // Starts nonzero so that a test can tell whether Init left the flags as they were.
    uint32_t flags_ = 0x800;
    // Only its address matters: the progress test checks that the callback gets this pointer back.
    int userData_ = 0;
};

// RgbQuad is stored blue first.
constexpr RgbQuad kBlack{0, 0, 0, 0}, kWhite{255, 255, 255, 0}, kRed{0, 0, 255, 0},
    kGreen{0, 255, 0, 0}, kBlue{255, 0, 0, 0}, kMid{128, 128, 128, 0}, kOdd{30, 20, 10, 0};

TEST_F(SaveConversionTest, PaletteSourceGivesLumaGreys) {
    // The indexes walk the seven palette entries in order. Red gives (76245 + 500) / 1000 = 76,
    // blue (29070 + 500) / 1000 = 29, and kOdd (2990 + 11740 + 3420 + 500) / 1000 = 18 after the
    // integer division.
    MakeSource(7, 1, 8, {0, 1, 2, 3, 4, 5, 6});
    SetPalette({kBlack, kWhite, kRed, kGreen, kBlue, kMid, kOdd});
    // (299 R + 587 G + 114 B + 500) / 1000; kOdd is R 10, G 20, B 30.
    EXPECT_EQ(AllRows(), (std::vector<Bytes>{{0, 255, 76, 150, 29, 128, 18}}));
}

TEST_F(SaveConversionTest, EightBitsWithoutPaletteAreGreyAlready) {
    MakeSource(4, 1, 8, {0, 1, 128, 255});
    EXPECT_EQ(AllRows(), (std::vector<Bytes>{{0, 1, 128, 255}}));
}

TEST_F(SaveConversionTest, IndexesBeyondAShortPaletteKeepTheirDefaultGrey) {
    // Only index 0 is inside the one-entry palette and turns white. 1 and 200 lie past its end and
    // must come out as their own value, not as a read beyond the entries.
    MakeSource(3, 1, 8, {0, 1, 200});
    SetPalette({kWhite});
    EXPECT_EQ(AllRows(), (std::vector<Bytes>{{255, 1, 200}}));
}

TEST_F(SaveConversionTest, ColourSourcesByOrder) {
    // The same bytes read as R,G,B or as B,G,R: 255 0 0 is red or blue.
    struct Case {
        int32_t bits;
        int32_t order;
        Bytes pixels;
        // Read as B,G,R, the pixel 10 20 30 has R 30 and B 10: (8970 + 11740 + 1140 + 500) / 1000
        // = 22. The 32-bit cases expect the same greys as the 24-bit ones, so the fourth byte, 9
        // or 0, must have no effect.
        Bytes grey;
    } cases[] = {
        {24, ORDER_RGB, {255, 0, 0, 0, 255, 0, 10, 20, 30}, {76, 150, 18}},
        {24, ORDER_BGR, {255, 0, 0, 0, 255, 0, 10, 20, 30}, {29, 150, 22}},
        {32, ORDER_RGB, {255, 0, 0, 9, 0, 255, 0, 9, 10, 20, 30, 0}, {76, 150, 18}},
        {32, ORDER_BGR, {255, 0, 0, 9, 0, 255, 0, 9, 10, 20, 30, 0}, {29, 150, 22}},
    };
    for (const Case& c : cases) {
        BitmapHandle source;
        ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&source, sizeof source, 3, 1, c.bits),
                  RESULT_SUCCESS);
        // Set after the bitmap is initialised and before Init, so that both conversion calls see
        // the same order.
        source.Order = c.order;
        std::copy(c.pixels.begin(), c.pixels.end(), source.Row(0));
        BitmapHandle* save = nullptr;
        uint8_t* row = nullptr;
        SAVEFILESTRUCT* state = nullptr;
        uint32_t flags = 0;
        ASSERT_EQ(SaveFileInit(&source, save, 8, flags, row, 1, {}, nullptr, state),
                  RESULT_SUCCESS);
        ASSERT_EQ(SaveFileGetRows(&source, save, row, 0, 1, flags, {}, nullptr, state),
                  RESULT_SUCCESS);
        EXPECT_EQ(Bytes(row, row + 3), c.grey) << c.bits << " bits, order " << c.order;
        // The comparison above is an EXPECT so that a wrong grey still gets here; TearDown knows
        // only the fixture's slots, not these.
        SaveFileClean(&source, save, flags, row, state);
    }
}

TEST_F(SaveConversionTest, OneBitSourcesMostSignificantBitFirst) {
    // Ten pixels take two bytes. The second byte supplies pixel 8 (bit 0) and pixel 9 (bit 1,
    // white); its last six bits are padding and must not show up as pixels.
    MakeSource(10, 1, 1, {0b10110000, 0b01000000});
    EXPECT_EQ(AllRows(), (std::vector<Bytes>{{255, 0, 255, 255, 0, 0, 0, 0, 0, 255}}));
}

TEST_F(SaveConversionTest, OneBitSourceThroughItsPalette) {
    // The bits 0, 1, 0 are palette indexes here, so a clear bit gives the grey of red, 76, and not
    // black.
    MakeSource(3, 1, 1, {0b01000000});
    SetPalette({kRed, kWhite});
    EXPECT_EQ(AllRows(), (std::vector<Bytes>{{76, 255, 76}}));
}

TEST_F(SaveConversionTest, FourBitSourcesHighNibbleFirst) {
    // Without a palette a nibble n becomes 17 * n: 1 gives 17, 8 gives 136 and 15 gives 255. The
    // fifth pixel is the high nibble of the third byte, whose low nibble is padding.
    MakeSource(5, 1, 4, {0x0F, 0x18, 0x20});
    EXPECT_EQ(AllRows(), (std::vector<Bytes>{{0, 255, 17, 136, 34}}));
}

TEST_F(SaveConversionTest, FourBitSourceThroughItsPalette) {
    // The nibbles 2, 1, 0 pick blue, green and black, hence 29, 150, 0.
    MakeSource(3, 1, 4, {0x21, 0x00});
    SetPalette({kBlack, kGreen, kBlue});
    EXPECT_EQ(AllRows(), (std::vector<Bytes>{{29, 150, 0}}));
}

TEST_F(SaveConversionTest, RowsAreCountedInStorageOrder) {
    MakeSource(2, 2, 8, {1, 2, 3, 4});
    // Row 1 is still the second row in memory, 3 4, because the view must not flip the numbering.
    // Asking for row 1 before row 0 also shows that no row depends on an earlier call, and row 2
    // is the first one past the end.
    source_.ViewPerspective = VIEW_BOTTOM_LEFT;
    ASSERT_EQ(Init(), RESULT_SUCCESS);
    ASSERT_EQ(Get(1), RESULT_SUCCESS);
    EXPECT_EQ(Bytes(rowBuffer_, rowBuffer_ + 2), (Bytes{3, 4}));
    ASSERT_EQ(Get(0), RESULT_SUCCESS);
    EXPECT_EQ(Bytes(rowBuffer_, rowBuffer_ + 2), (Bytes{1, 2}));
    EXPECT_EQ(Get(2), RESULT_INVALID_PARAMETER);
}

TEST_F(SaveConversionTest, TheSaveBitmapDescribesGreyWithoutPixels) {
    MakeSource(300, 200, 24, Bytes(900 * 200, 7));
    source_.ViewPerspective = VIEW_BOTTOM_LEFT;
    ASSERT_EQ(Init(), RESULT_SUCCESS);
    ASSERT_NE(saveBitmap_, nullptr);
    ASSERT_NE(rowBuffer_, nullptr);
    ASSERT_NE(state_, nullptr);
    EXPECT_EQ(saveBitmap_->Width, 300);
    EXPECT_EQ(saveBitmap_->Height, 200);
    EXPECT_EQ(saveBitmap_->BitsPerPixel, 8);
    EXPECT_EQ(saveBitmap_->ViewPerspective, VIEW_BOTTOM_LEFT);
    // The save bitmap only carries the description a codec needs for its header; the pixels arrive
    // one row at a time in the row buffer.
    EXPECT_FALSE(saveBitmap_->Flags.Allocated);
    EXPECT_TRUE(saveBitmap_->Data.empty());
    EXPECT_EQ(flags_, 0x800u);
}

TEST_F(SaveConversionTest, InitRefusalsLeaveTheSlotsEmpty) {
    MakeSource(2, 2, 8, {1, 2, 3, 4});
    // The target depth is checked apart from the source: with a good 8-bit source each of these
    // depths gets its own result code.
    for (int32_t bits : {1, 4, 24, 32, 0}) {
        EXPECT_EQ(Init(bits), RESULT_BITS_PER_PIXEL) << bits;
    }
    // Size and depth are plausible, but Pxm_InitBitmap never ran, so the missing storage is the
    // reason for the refusal.
    BitmapHandle unallocated;
    unallocated.Width = 2;
    unallocated.Height = 2;
    unallocated.BitsPerPixel = 8;
    EXPECT_EQ(
        SaveFileInit(&unallocated, saveBitmap_, 8, flags_, rowBuffer_, 1, {}, nullptr, state_),
        RESULT_INVALID_PARAMETER);
    EXPECT_EQ(SaveFileInit(nullptr, saveBitmap_, 8, flags_, rowBuffer_, 1, {}, nullptr, state_),
              RESULT_INVALID_PARAMETER);
    source_.BitsPerPixel = 16; // a depth the conversion does not know
    EXPECT_EQ(Init(), RESULT_INVALID_PARAMETER);
    // Checked once after eight refusals, five depths and three sources, so a slot filled by any of
    // them would show here.
    EXPECT_EQ(saveBitmap_, nullptr);
    EXPECT_EQ(rowBuffer_, nullptr);
    EXPECT_EQ(state_, nullptr);
    // Clean with empty slots (TearDown cleans once more).
    SaveFileClean(&source_, saveBitmap_, flags_, rowBuffer_, state_);
}

TEST_F(SaveConversionTest, GetRowsRefusesWithoutState) {
    MakeSource(2, 2, 8, {1, 2, 3, 4});
    // A real buffer, so the refusal comes from the missing save bitmap and state and not from the
    // row pointer.
    uint8_t row[32] = {};
    EXPECT_EQ(SaveFileGetRows(&source_, nullptr, row, 0, 1, 0, {}, nullptr, nullptr),
              RESULT_INVALID_PARAMETER);
    ASSERT_EQ(Init(), RESULT_SUCCESS);
    EXPECT_EQ(SaveFileGetRows(&source_, saveBitmap_, rowBuffer_, 0, 2, 0, {}, nullptr, state_),
              RESULT_INVALID_PARAMETER); // more rows than Init was asked for
    // Same height and depth as the source but 3 wide instead of 2, so the state has to notice the
    // width.
    BitmapHandle other;
    ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&other, sizeof other, 3, 2, 8), RESULT_SUCCESS);
    EXPECT_EQ(SaveFileGetRows(&other, saveBitmap_, rowBuffer_, 0, 1, 0, {}, nullptr, state_),
              RESULT_INVALID_PARAMETER); // not the image the state was made for
}

TEST_F(SaveConversionTest, TheProgressCallbackSeesEachRowAndCanStop) {
    // The rows are fetched as 4, 3, 2, yet the callback must see 1, 2, 3 of 5: it counts rows done
    // and does not report the row's index. Init gets the callback too but makes no call of its
    // own, or the list would not start at 1.
    MakeSource(2, 5, 8, Bytes(10, 9));
    std::vector<std::pair<int32_t, int32_t>> calls;
    const FILESAVECALLBACK progress = [&](const BitmapHandle* bitmap, int32_t done, int32_t total,
                                          void* userData) {
        EXPECT_EQ(bitmap, &source_);
        EXPECT_EQ(userData, &userData_);
        calls.emplace_back(done, total);
        return done == 3 ? RESULT_FILE_WRITE : RESULT_SUCCESS;
    };
    ASSERT_EQ(Init(8, progress), RESULT_SUCCESS);
    EXPECT_EQ(Get(4, progress), RESULT_SUCCESS);
    EXPECT_EQ(Get(3, progress), RESULT_SUCCESS);
    // The callback's own result comes back from Get unchanged, which is how a caller can abort a
    // save.
    EXPECT_EQ(Get(2, progress), RESULT_FILE_WRITE);
    EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{1, 5}, {2, 5}, {3, 5}}));
}

TEST_F(SaveConversionTest, InstalledDelegatesAreTheKernelsConversion) {
    MemoryFileSystem files;
    Codecs::KernelCodecsRedirects redirects = MemoryRedirects(files);
    Codecs::SAVEDISPATCH record(redirects);
    InstallSaveConversion(record);
    // A codec calls these three without testing them first, as the fake codec module does in
    // fltSave, so all must be set.
    ASSERT_TRUE(record.SaveFileInit && record.SaveFileGetRows && record.SaveFileClean);
    MakeSource(2, 1, 8, {5, 6});
    ASSERT_EQ(
        record.SaveFileInit(&source_, saveBitmap_, 8, flags_, rowBuffer_, 1, {}, nullptr, state_),
        RESULT_SUCCESS);
    ASSERT_EQ(record.SaveFileGetRows(&source_, saveBitmap_, rowBuffer_, 0, 1, flags_, {}, nullptr,
                                     state_),
              RESULT_SUCCESS);
    EXPECT_EQ(Bytes(rowBuffer_, rowBuffer_ + 2), (Bytes{5, 6}));
    record.SaveFileClean(&source_, saveBitmap_, flags_, rowBuffer_, state_);
    EXPECT_EQ(state_, nullptr);
}

TEST_F(SaveConversionTest, AnEmptyImageNeedsNoRows) {
    BitmapHandle empty;
    ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&empty, sizeof empty, 4, 0, 8), RESULT_SUCCESS);
    // TearDown later cleans these slots while passing source_, after the empty bitmap is gone, so
    // Clean must not depend on the image that Init was given.
    ASSERT_EQ(SaveFileInit(&empty, saveBitmap_, 8, flags_, rowBuffer_, 1, {}, nullptr, state_),
              RESULT_SUCCESS);
    EXPECT_EQ(saveBitmap_->Height, 0);
    EXPECT_EQ(SaveFileGetRows(&empty, saveBitmap_, rowBuffer_, 0, 1, 0, {}, nullptr, state_),
              RESULT_INVALID_PARAMETER);
}

} // namespace
} // namespace Pixmora::Kernel

namespace Pixmora::Tests {
namespace {

using namespace Kernel;
using Bytes = std::vector<uint8_t>;

// SAVE_FLAG_KEEP_COLOR: the depth the rows come in, and the rows, for each kind of source.
TEST(SaveConversionKeepColour, RowsKeepTheSourcesColour) {
    constexpr RgbQuad black{0, 0, 0, 0}, white{255, 255, 255, 0}, red{0, 0, 255, 0},
        grey{90, 90, 90, 0};
    struct Case {
        const char* what;
        int32_t bits;
        int32_t order;
        std::vector<RgbQuad> palette;
        Bytes pixels; // one row of 3 pixels
        // The depth Init picks: 24 for true colour or a palette with a colour in it, 8 for greys,
        // and 1 when a 1-bit palette is just black and white, in either order.
        int32_t outBits;
        // Colours come out red first, so a B,G,R pixel 1 2 3 becomes 3 2 1. With a white and black
        // palette the bits are inverted, 101 to 010, and the padding bits stay 0.
        Bytes row;
    } cases[] = {
        {"24 bits RGB",
         24,
         ORDER_RGB,
         {},
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         24,
         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"24 bits BGR",
         24,
         ORDER_BGR,
         {},
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         24,
         {3, 2, 1, 6, 5, 4, 9, 8, 7}},
        {"32 bits, alpha dropped",
         32,
         ORDER_BGR,
         {},
         {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99},
         24,
         {3, 2, 1, 6, 5, 4, 9, 8, 7}},
        {"8 bits, colour palette",
         8,
         ORDER_RGB,
         {black, red, grey},
         {2, 1, 0},
         24,
         {90, 90, 90, 255, 0, 0, 0, 0, 0}},
        {"8 bits, grey palette", 8, ORDER_RGB, {black, grey, white}, {2, 1, 0}, 8, {255, 90, 0}},
        {"4 bits, no palette", 4, ORDER_RGB, {}, {0x0F, 0x10}, 8, {0, 255, 17}},
        {"1 bit, black and white", 1, ORDER_RGB, {black, white}, {0b10100000}, 1, {0b10100000}},
        {"1 bit, white and black", 1, ORDER_RGB, {white, black}, {0b10100000}, 1, {0b01000000}},
        {"1 bit, grey and white", 1, ORDER_RGB, {grey, white}, {0b10000000}, 8, {255, 90, 90}},
        {"1 bit, colour",
         1,
         ORDER_RGB,
         {red, white},
         {0b01000000},
         24,
         {255, 0, 0, 255, 255, 255, 255, 0, 0}},
    };
    for (const Case& c : cases) {
        BitmapHandle source;
        ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&source, sizeof source, 3, 1, c.bits),
                  RESULT_SUCCESS);
        source.Order = c.order;
        if (!c.palette.empty()) {
            ASSERT_EQ(KernelMethods::Pxm_SetBitmapNewPalette(
                          &source, c.palette.data(), static_cast<int32_t>(c.palette.size())),
                      RESULT_SUCCESS);
        }
        std::copy(c.pixels.begin(), c.pixels.end(), source.Row(0));
        BitmapHandle* save = nullptr;
        uint8_t* row = nullptr;
        SAVEFILESTRUCT* state = nullptr;
        uint32_t flags = Codecs::Interfaces::SAVE_FLAG_KEEP_COLOR;
        // Every case asks for 8 bits, even those that come out at 1 or 24: with the flag set, the
        // source decides. A codec has to read the depth from the save bitmap.
        ASSERT_EQ(SaveFileInit(&source, save, 8, flags, row, 1, {}, nullptr, state), RESULT_SUCCESS)
            << c.what;
        EXPECT_EQ(save->BitsPerPixel, c.outBits) << c.what;
        ASSERT_EQ(SaveFileGetRows(&source, save, row, 0, 1, flags, {}, nullptr, state),
                  RESULT_SUCCESS);
        // The length compared is that of the expected row, 9, 3 or 1 bytes, since with this flag
        // the width alone no longer gives it.
        EXPECT_EQ(Bytes(row, row + c.row.size()), c.row) << c.what;
        SaveFileClean(&source, save, flags, row, state);
    }
}

} // namespace
} // namespace Pixmora::Tests
