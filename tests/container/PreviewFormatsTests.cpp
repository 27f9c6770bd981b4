// The preview formats' fixed structures: the placeable metafile's header and records, the
// bilevel TIFF's directory. Their pictures are read back by libwmf and libtiff in the command's
// tests.

#include "container/PreviewFormats.h"

#include <gtest/gtest.h>

namespace {

using namespace Pixmora::Kernel::Codecs::Container;

uint32_t U16(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}
uint32_t U32(const std::string& b, size_t at) {
    return U16(b, at) | U16(b, at + 2) << 16;
}

TEST(BitmapMetafile, HeaderChecksumAndRecordSizesAgree) {
    const std::vector<uint8_t> rgb(5 * 3 * 3, 200);
    const auto wmf = BitmapMetafile(rgb, 5, 3, 100, 60, true);
    ASSERT_TRUE(wmf);
    EXPECT_EQ(U32(*wmf, 0), 0x9AC6CDD7u);
    EXPECT_EQ(U16(*wmf, 10), 2000u); // 100 points in twips
    EXPECT_EQ(U16(*wmf, 12), 1200u);
    EXPECT_EQ(U16(*wmf, 14), 1440u);
    uint32_t checksum = 0;
    for (size_t i = 0; i < 20; i += 2) {
        checksum ^= U16(*wmf, i);
    }
    EXPECT_EQ(U16(*wmf, 20), checksum);
    // The metafile's size in words is the file's after the placeable header, and the records
    // follow each other to the end record.
    EXPECT_EQ(U32(*wmf, 22 + 6) * 2, wmf->size() - 22);
    size_t at = 22 + 18;
    uint32_t largest = 0;
    for (int records = 0; records < 10 && at < wmf->size(); ++records) {
        const uint32_t words = U32(*wmf, at);
        largest = std::max(largest, words);
        if (U16(*wmf, at + 4) == 0) {
            EXPECT_EQ(at + words * 2, wmf->size());
            break;
        }
        at += words * 2;
    }
    EXPECT_EQ(U32(*wmf, 22 + 12), largest);

    // A page too large for 16-bit twips gets fewer units an inch.
    const auto large = BitmapMetafile(rgb, 5, 3, 5000, 60, true);
    ASSERT_TRUE(large);
    EXPECT_LT(U16(*large, 14), 1440u);
    EXPECT_LE(U16(*large, 10), 32767u);
    EXPECT_FALSE(BitmapMetafile(rgb, 6, 3, 100, 60, true)); // fewer pixels than the size says

    // Without the placeable header: the same metafile, as a DOS EPS section holds it.
    const auto plain = BitmapMetafile(rgb, 5, 3, 100, 60, false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, wmf->substr(22));
    EXPECT_EQ(U16(*plain, 0), 1u); // a metafile in memory
}

TEST(BilevelTiff, OneStripOfPackedRows) {
    const std::vector<uint8_t> bilevel = {0, 1, 1, 0, 1, 0, 0, 0, 1, 1};
    const std::string tiff = BilevelTiff(bilevel, 10, 1, 72);
    EXPECT_EQ(tiff.substr(0, 4), std::string("II*\0", 4));
    const size_t data = U32(tiff, 8 + 2 + 5 * 12 + 8); // StripOffsets' value
    ASSERT_EQ(data + 2, tiff.size());
    EXPECT_EQ(static_cast<uint8_t>(tiff[data]), 0b01101000);
    EXPECT_EQ(static_cast<uint8_t>(tiff[data + 1]), 0b11000000);
}

} // namespace
