// Files written by the codec's own writer, through the kernel's save conversion, load back
// unchanged: the same size, a 256-level grey palette and every sample, top row first.

#include "tests/support/CountingRedirects.h"

#include "host/Bitmap.h"
#include "host/FileInfo.h"
#include "host/FormatCodes.h"
#include "host/KernelMethods.h"
#include "host/Records.h"
#include "host/Results.h"
#include "inspect/EpsGetInfo.h"
#include "kernel/LoadCallback.h"
#include "kernel/SaveConversion.h"
#include "load/EpsLoadRaster.h"
#include "save/EpsSave.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;

// Each step right changes the sample by 5 + y and each step down by 11 + x, so swapped axes or
// reversed rows show up as wrong values. The sum wraps modulo 256: Sample(639, 479) is 314545,
// stored as 177.
uint8_t Sample(int32_t x, int32_t y) {
    return static_cast<uint8_t>(x * 5 + y * 11 + x * y);
}

class RoundTrip : public ::testing::Test {
protected:
    Pixmora::Tests::CountingMemoryFiles io;
    // Built from `io`, so it must stay declared after it: members are initialised in declaration
    // order.
    KernelCodecsRedirects redirects = io.set;

    // An 8-bit source without palette, whose samples the save conversion hands on unchanged.
    static void MakeSource(BitmapHandle& source, int32_t width, int32_t height,
                           int32_t viewPerspective) {
        // ASSERT_EQ needs a function returning void, so the bitmap comes back through the
        // reference.
        ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&source, source.uStructSize, width, height, 8),
                  RESULT_SUCCESS);
        source.ViewPerspective = viewPerspective;
        for (int32_t y = 0; y < height; ++y) {
            // y counts picture rows from the top; StorageRow turns it into the row's place in
            // memory. The check after loading goes the same way, so both compare whatever order
            // each bitmap stores its rows in.
            uint8_t* row = source.Row(source.StorageRow(y));
            for (int32_t x = 0; x < width; ++x) {
                row[x] = Sample(x, y);
            }
        }
    }

    void Save(BitmapHandle& source) {
        SAVEDISPATCH save(redirects);
        save.pszFile = "round.eps";
        save.pBitmap = &source;
        save.nBits = 8;
        // Has to come before EpsSave, which gets its samples through this conversion.
        InstallSaveConversion(save);
        ASSERT_EQ(EpsSave(&save), RESULT_SUCCESS);
    }

    // As the kernel describes the file before loading it.
    int32_t Describe(FILEINFO& info) {
        std::unique_ptr<KernelStream> stream = io.OpenOwned("round.eps");
        INFODISPATCH describe(redirects);
        describe.fd = stream.get();
        describe.pInfo = &info;
        // The result is returned, not asserted, because a file without rows is expected to be
        // refused.
        return EpsGetInfo(&describe);
    }

    int32_t Load(BitmapHandle& loaded, FILEINFO& info, uint32_t nominalBufSize) {
        LOADDISPATCH load(redirects);
        load.pszFile = "round.eps";
        load.pFileInfo = &info;
        load.pBitmap = &loaded;
        // Puts each delivered row into `loaded`; without it there would be no samples to compare.
        load.pfnCallback = StoreRowsCallback;
        load.uNominalBufSize = nominalBufSize;
        return EpsLoadRaster(&load, &info);
    }
};

TEST_F(RoundTrip, LoadsWhatTheWriterWrote) {
    struct Case {
        int32_t width, height, viewPerspective;
        uint32_t nominalBufSize;
    };
    // Widths 59, 60 and 61 lie around the writer's line of 60 bytes. Such a line is 120 digits
    // plus CR LF, 122 bytes of text, so buffer sizes 121 and 122 are one byte short of a line and
    // exactly one line. Sizes 0 to 3 try the smallest buffers.
    const std::vector<Case> cases = {
        {1, 1, VIEW_TOP_LEFT, 4096},     {59, 1, VIEW_TOP_LEFT, 1},
        {60, 1, VIEW_BOTTOM_LEFT, 2},    {61, 1, VIEW_TOP_LEFT, 3},
        {640, 1, VIEW_BOTTOM_LEFT, 7},   {1, 480, VIEW_BOTTOM_LEFT, 1},
        {59, 480, VIEW_TOP_LEFT, 64},    {60, 480, VIEW_BOTTOM_LEFT, 121},
        {61, 480, VIEW_TOP_LEFT, 122},   {640, 480, VIEW_TOP_LEFT, 256 * 1024},
        {640, 480, VIEW_BOTTOM_LEFT, 1}, {2, 2, VIEW_TOP_LEFT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " view " +
                     std::to_string(c.viewPerspective) + " buffer " +
                     std::to_string(c.nominalBufSize));
        BitmapHandle source;
        MakeSource(source, c.width, c.height, c.viewPerspective);
        Save(source);

        FILEINFO info;
        ASSERT_EQ(Describe(info), RESULT_SUCCESS);
        EXPECT_EQ(info.Format, EPS_FORMAT_RASTER);
        BitmapHandle loaded;
        // Starts with the opposite view, so the VIEW_TOP_LEFT expected below can only come from
        // the load.
        loaded.ViewPerspective = VIEW_BOTTOM_LEFT;
        ASSERT_EQ(Load(loaded, info, c.nominalBufSize), RESULT_SUCCESS);
        EXPECT_EQ(loaded.Width, c.width);
        EXPECT_EQ(loaded.Height, c.height);
        EXPECT_EQ(loaded.BitsPerPixel, 8);
        EXPECT_EQ(loaded.nColors, 256);
        EXPECT_EQ(loaded.ViewPerspective, VIEW_TOP_LEFT);
        // Counted and checked once, so a bad 640 x 480 picture gives one failure instead of up to
        // 307200.
        int mismatches = 0;
        for (int32_t y = 0; y < c.height; ++y) {
            const uint8_t* row = loaded.Row(loaded.StorageRow(y));
            for (int32_t x = 0; x < c.width; ++x) {
                mismatches += row[x] != Sample(x, y);
            }
        }
        EXPECT_EQ(mismatches, 0);
        // `io` lives through all cases, so these totals cover every case run so far.
        EXPECT_EQ(io.counts().close, io.counts().streamsOpened);
    }
}

// A picture without rows is written, but its height of 0 cannot be read back as a number: the
// file is not described, and loaded with the kernel's values it gives an empty bitmap.
TEST_F(RoundTrip, WritesAndLoadsAPictureWithoutRows) {
    BitmapHandle source;
    MakeSource(source, 5, 0, VIEW_TOP_LEFT);
    Save(source);
    FILEINFO info;
    EXPECT_EQ(Describe(info), RESULT_NOT_RECOGNISED);
    // The width is already filled in when the description fails; the test supplies only height and
    // depth before loading.
    EXPECT_EQ(info.Width, 5);
    info.Height = 0;
    info.BitsPerPixel = 8;
    BitmapHandle loaded;
    EXPECT_EQ(Load(loaded, info, 16), RESULT_SUCCESS);
    EXPECT_TRUE(loaded.Flags.Allocated);
    EXPECT_EQ(loaded.Height, 0);
}

} // namespace
