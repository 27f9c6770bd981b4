// Pxm_SaveFile's depth with the EPS codec: 8 grey, 24 and 32 the picture's colour, others refused,
// on pictures made with Pxm_NewBitmap.

#include "host/Results.h"
#include "kernel/Api.h"
#include "kernel/NewBitmap.h"
#include "kernel/Streams.h"

#include <gtest/gtest.h>

#include <string>

namespace Pixmora::Kernel {
namespace {

// Saves a bitmap at a given depth into a new in-memory file system and hands back the file's text,
// so that the tests can search it for PostScript operators. The result code goes out through the
// pointer, and the text is empty when no file was left. The tests build their pictures with
// Pxm_NewBitmap, whose own checks and row padding are covered last.
std::string SaveAt(BitmapHandle& bitmap, int32_t bits, int32_t* result) {
    MemoryFileSystem files;
    Codecs::KernelCodecsRedirects redirects = MemoryRedirects(files);
    *result = Pxm_SaveFile(redirects, "out.eps", bitmap, "EPS", bits);
    const auto bytes = files.Get("out.eps");
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST(SaveDepth, TwentyFourAndThirtyTwoBitsWriteColour) {
    BitmapHandle bitmap;
    ASSERT_EQ(Pxm_NewBitmap(bitmap, 2, 1, 24), RESULT_SUCCESS);
    // The write below relies on this: byte 0 is the red sample only in RGB order.
    EXPECT_EQ(bitmap.Order, ORDER_RGB);
    EXPECT_EQ(bitmap.ViewPerspective, VIEW_TOP_LEFT);
    bitmap.Row(0)[0] = 0xFF; // one red pixel, one black
    struct Case {
        int32_t bits;
        int32_t result;
        bool colour;
    };
    for (const Case& c : {Case{8, RESULT_SUCCESS, false}, Case{24, RESULT_SUCCESS, true},
                          Case{32, RESULT_SUCCESS, true}, Case{4, RESULT_BITS_PER_PIXEL, false},
                          Case{16, RESULT_BITS_PER_PIXEL, false}}) {
        int32_t result = 0;
        const std::string file = SaveAt(bitmap, c.bits, &result);
        EXPECT_EQ(result, c.result) << c.bits;
        // The colour field is compared only for saves that succeed, so its value in the two
        // refused rows has no effect.
        if (result == RESULT_SUCCESS) {
            EXPECT_EQ(file.find("colorimage") != std::string::npos, c.colour) << c.bits;
        }
    }
}

TEST(SaveDepth, NewBitmapRefusesWhatNoBitmapCanBe) {
    BitmapHandle bitmap;
    EXPECT_EQ(Pxm_NewBitmap(bitmap, 3, 3, 2), RESULT_INVALID_PARAMETER);
    EXPECT_EQ(Pxm_NewBitmap(bitmap, -1, 3, 8), RESULT_INVALID_PARAMETER);
    ASSERT_EQ(Pxm_NewBitmap(bitmap, 3, 3, 1), RESULT_SUCCESS);
    // Three one-bit pixels need one byte, which is padded to a row of 4; three rows make 12.
    EXPECT_EQ(bitmap.BytesPerLine, 4);
    EXPECT_EQ(bitmap.Data.size(), 12u);
}

} // namespace
} // namespace Pixmora::Kernel
