// EPSI previews: read at every depth and line layout, written and read back, put in and taken
// out of PostScript text with everything else kept.

#include "container/EpsiPreview.h"

#include <gtest/gtest.h>

namespace {

using namespace Pixmora::Kernel::Codecs::Container;

// Records a failure with the reader's message but still returns the empty optional, so callers
// must assert on the result before they dereference it.
std::optional<EpsiPicture> Read(const std::string& preview) {
    std::string message;
    auto picture = ReadEpsiPicture(preview, message);
    if (!picture) {
        ADD_FAILURE() << message;
    }
    return picture;
}

// Samples are inverted and scaled to 0..255. At 2 bits, 1B is 00 01 10 11: the first three give
// 255, 170 and 85, and the fourth is row padding. At 4 bits, 0F80 gives 255, 0 and 255 - 8 * 17 =
// 119. The 8-bit cases announce one line but spread over two, so the header's line count must not
// decide where the data ends.
TEST(EpsiRead, EveryDepthZeroWhiteLargestBlack) {
    // Three pixels a row, two rows; rows padded to whole bytes.
    struct Case {
        const char* preview;
        std::vector<uint8_t> grey;
    } cases[] = {
        {"%%BeginPreview: 3 2 1 2\n% A0\n% 40\n%%EndPreview\n", {0, 255, 0, 255, 0, 255}},
        {"%%BeginPreview: 3 2 2 2\n% 1B\n% E4\n%%EndPreview\n", {255, 170, 85, 0, 85, 170}},
        {"%%BeginPreview: 3 2 4 2\n% 0F80\n% 3C00\n%%EndPreview\n", {255, 0, 119, 204, 51, 255}},
        {"%%BeginPreview: 3 2 8 1\n% 00FF80 1020\n% 30\n%%EndPreview\n",
         {255, 0, 127, 239, 223, 207}},
        // ImageMagick's layout: the rows run on across lines, digits after two spaces.
        {"%%BeginPreview: 3 2 8 1\r\n%  00FF801020\r\n%  30\r\n%%EndPreview\r\n",
         {255, 0, 127, 239, 223, 207}},
    };
    for (const Case& c : cases) {
        const auto picture = Read(c.preview);
        ASSERT_TRUE(picture) << c.preview;
        EXPECT_EQ(picture->width, 3u);
        EXPECT_EQ(picture->height, 2u);
        EXPECT_EQ(picture->grey, c.grey) << c.preview;
    }
}

TEST(EpsiRead, BadPreviewsAreRefusedWithoutSizingMemoryByTheHeader) {
    const char* cases[] = {
        "%%BeginPreview: 3 2 8 1\n% 00FF80\n%%EndPreview\n",     // a row short
        "%%BeginPreview: 3 2 3 1\n% 00FF80\n%%EndPreview\n",     // depth 3
        "%%BeginPreview: 0 2 8 1\n%%EndPreview\n",               // no width
        "%%BeginPreview: 16384 16384 8 1\n% 00\n%%EndPreview\n", // 256 MiB promised by 5 bytes
        "%%BeginPreview: 20000 1 8 1\n% 00\n%%EndPreview\n",     // past the side's bound
        "%%BeginPreview: 2 1 8 1\n% 0G00\n%%EndPreview\n",       // not hexadecimal
        "%%BeginPreview: 2 1\n% 0000\n%%EndPreview\n",           // no depth
    };
    for (const char* preview : cases) {
        // Declared anew for each preview, so an earlier message cannot satisfy the check below.
        std::string message;
        EXPECT_FALSE(ReadEpsiPicture(preview, message)) << preview;
        EXPECT_FALSE(message.empty()) << preview;
    }
}

TEST(EpsiWrite, LinesReadBackAtEightAndOneBits) {
    std::vector<uint8_t> grey;
    const uint32_t width = 50; // 50 bytes a row at 8 bits: two lines a row
    // 37 is odd, so these 150 samples all differ modulo 256, and a swapped or dropped byte shows
    // up in the comparison.
    for (uint32_t i = 0; i < width * 3; ++i) {
        grey.push_back(static_cast<uint8_t>(i * 37));
    }
    const std::string eight = EpsiLines(grey, width, 3, 8, "\n");
    // 50 bytes are 100 hexadecimal digits, too many for a line of 80, so each of the three rows
    // takes two lines and the header counts six.
    EXPECT_EQ(eight.substr(0, eight.find('\n')), "%%BeginPreview: 50 3 8 6");
    for (size_t at = 0; at < eight.size();) {
        const size_t end = eight.find('\n', at);
        EXPECT_LE(end - at, 80u);
        at = end + 1;
    }
    auto picture = Read(eight);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->grey, grey);

    picture = Read(EpsiLines(grey, width, 3, 1, "\r\n"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->depth, 1u);
    for (size_t i = 0; i < grey.size(); ++i) {
        // One bit keeps only the side of the threshold: 37 comes back as 0 and 148 as 255. A row
        // of 50 pixels fills 7 bytes with 6 bits to spare, which must not run into the next row.
        EXPECT_EQ(picture->grey[i], grey[i] < 128 ? 0 : 255) << i;
    }
}

TEST(EpsiPlace, InsertedAfterTheHeaderReplacedAndTakenOut) {
    const std::string preview = "%%BeginPreview: 1 1 1 1\n% 80\n%%EndPreview\n";
    struct Case {
        std::string file;
        std::string expected; // with the preview in
    } cases[] = {
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n%AI5_Note: x\n%%EndComments\n0 0 "
         "moveto\n",
         "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n%AI5_Note: x\n%%EndComments\n" +
             preview + "0 0 moveto\n"},
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n%%BeginProlog\n",
         "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n" + preview + "%%BeginProlog\n"},
        {"%!PS-Adobe-3.0 EPSF-3.0", "%!PS-Adobe-3.0 EPSF-3.0\n" + preview},
    };
    // The preview goes after %%EndComments, or before %%BeginProlog when that comes first; a
    // single-percent line such as %AI5_Note does not end the header. A file without a final line
    // break gets one before the preview.
    for (const Case& c : cases) {
        const std::string with = ReplaceEpsiPreview(c.file, preview);
        EXPECT_EQ(with, c.expected);
        ASSERT_TRUE(FindEpsiPreview(with));
        const std::string other = "%%BeginPreview: 1 1 8 1\n% 00\n%%EndPreview\n";
        const std::string replaced = ReplaceEpsiPreview(with, other);
        EXPECT_EQ(replaced.find(preview), std::string::npos);
        EXPECT_NE(replaced.find(other), std::string::npos);
        // The third file gained a line break along with its preview, so only files that already
        // ended in one are expected back byte for byte.
        if (c.file.back() == '\n') {
            EXPECT_EQ(ReplaceEpsiPreview(replaced, ""), c.file);
        }
    }
}

TEST(EpsiPlace, NoPreviewAfterThePrologBegins) {
    // The search ends at %%BeginProlog, so a preview further down is not taken for the file's own.
    EXPECT_FALSE(FindEpsiPreview("%!PS\n%%BeginProlog\n%%BeginPreview: 1 1 1 1\n% "
                                 "80\n%%EndPreview\n"));
    EXPECT_FALSE(FindEpsiPreview("%!PS\n%%BeginPreview: 1 1 1 1\n% 80\n")); // never ends
}

} // namespace
