// The command's writers on bitmaps of every depth, order and row order the kernel may hand out.

#include "ImageFiles.h"

#include "cli/BitmapRows.h"
#include "cli/PngIo.h"
#include "cli/PnmIo.h"
#include "host/KernelMethods.h"
#include "host/Results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace PixmoraTest {
namespace {

using namespace Pixmora::Kernel;
using namespace PixmoraCli;

// A bitmap given top row first, stored in the row order `viewPerspective` says.
struct TestBitmap {
    // topDownRows needs at least `height` entries, none longer than a stored row. A shorter or
    // empty entry is allowed: only its bytes are copied, and the rest of the row stays as
    // Pxm_InitBitmap left it. A failed allocation is reported but does not stop the constructor.
    TestBitmap(int32_t width, int32_t height, int32_t bits, int32_t viewPerspective,
               const std::vector<std::vector<uint8_t>>& topDownRows,
               const std::vector<RgbQuad>& palette = {}, int32_t order = ORDER_RGB) {
        EXPECT_EQ(KernelMethods::Pxm_InitBitmap(&bitmap, sizeof(BitmapHandle), width, height, bits),
                  RESULT_SUCCESS);
        // Set before the rows are copied, since StorageRow places each of them by it.
        bitmap.ViewPerspective = viewPerspective;
        bitmap.Order = order;
        // With no palette given, the bitmap keeps what Pxm_InitBitmap set up; the last 1-bit case
        // relies on this.
        if (!palette.empty()) {
            KernelMethods::Pxm_SetBitmapNewPalette(&bitmap, palette.data(),
                                                   static_cast<int32_t>(palette.size()));
        }
        for (int32_t y = 0; y < height; ++y) {
            std::copy(topDownRows[y].begin(), topDownRows[y].end(),
                      bitmap.Row(bitmap.StorageRow(y)));
        }
    }
    BitmapHandle bitmap;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Gives `write` a temporary file and returns all the bytes it left there. The file is opened for
// binary update and removed when it is closed, so nothing has to be cleaned up.
std::string WrittenBy(const std::function<void(std::FILE*)>& write) {
    std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
    write(file.get());
    std::fflush(file.get());
    // C requires a flush or a seek between writing to a stream and reading from it; the rewind
    // also brings the reading back to the first byte.
    std::rewind(file.get());
    std::string bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
        bytes.append(buffer, n);
    }
    return bytes;
}

std::string PnmOf(const BitmapHandle& bitmap, PnmType type) {
    const BitmapRows rows(bitmap);
    return WrittenBy([&](std::FILE* f) { WritePnm(f, rows, type, "test"); });
}

// `format` is only the layout the pixels are decoded to. The colour type and bit depth in the
// result are the file's own, which is how a 1-bit file can be told apart although its pixels
// arrive as whole bytes.
PngPicture PngOf(const BitmapHandle& bitmap, uint32_t format) {
    const BitmapRows rows(bitmap);
    return ReadPngFile(WrittenBy([&](std::FILE* f) { WritePng(f, rows, "test"); }), format);
}

const RgbQuad BLACK{0, 0, 0, 255};
const RgbQuad WHITE{255, 255, 255, 255};
const RgbQuad RED{0, 0, 255, 255}; // blue, green, red, alpha
const RgbQuad TEAL{128, 128, 0, 255};

// Both views must give the same file, as TestBitmap takes its rows top first either way. In the
// grey check the first pixel is 1, 2, 3: 299 + 1174 + 342 = 1815, which is rounded to 2, not cut
// to 1; each further pixel adds 3 to every channel and so 3 to the grey.
TEST(Writers, RowOrderAndColourOrderAreRespected) {
    for (const int32_t view : {VIEW_TOP_LEFT, VIEW_BOTTOM_LEFT}) {
        // 24 bits kept blue first: the file is red first, top row first.
        TestBitmap bgr(2, 2, 24, view, {{3, 2, 1, 6, 5, 4}, {9, 8, 7, 12, 11, 10}}, {}, ORDER_BGR);
        EXPECT_EQ(PnmOf(bgr.bitmap, PnmType::Ppm),
                  Pnm("P6", 2, 2, 255, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}))
            << view;
        const PngPicture png = PngOf(bgr.bitmap, PNG_FORMAT_RGB);
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_RGB);
        EXPECT_EQ(png.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

        // One pixel fills three bytes of its row, so any padding written after it would shift the
        // second pixel.
        TestBitmap rgb(1, 2, 24, view, {{1, 2, 3}, {4, 5, 6}});
        EXPECT_EQ(PngOf(rgb.bitmap, PNG_FORMAT_RGB).pixels,
                  (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));

        // 32 bits: the fourth component stays where it is; only red and blue trade places.
        TestBitmap bgra(1, 2, 32, view, {{3, 2, 1, 4}, {7, 6, 5, 8}}, {}, ORDER_BGR);
        EXPECT_EQ(PnmOf(bgra.bitmap, PnmType::Pam),
                  "P7\nWIDTH 1\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                  "\x01\x02\x03\x04\x05\x06\x07\x08");
        const PngPicture rgba = PngOf(bgra.bitmap, PNG_FORMAT_RGBA);
        EXPECT_EQ(rgba.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
        EXPECT_EQ(rgba.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));

        // Grey as the kernel's save conversion makes it: (299 R + 587 G + 114 B) / 1000.
        EXPECT_EQ(PnmOf(bgr.bitmap, PnmType::Pgm), Pnm("P5", 2, 2, 255, {2, 5, 8, 11}));
    }
}

TEST(Writers, PalettesBecomeGreyOrColour) {
    std::vector<RgbQuad> grey16(16);
    for (int i = 0; i < 16; ++i) {
        // Steps of 16, not 17: index 15 is 240, where an index merely scaled to 8 bits would give
        // 255. The lookup in the palette is therefore tested too.
        const auto v = static_cast<uint8_t>(i * 16);
        grey16[i] = RgbQuad{v, v, v, 255};
    }
    // 4 bits, high nibble first: indices 1, 15, 0.
    TestBitmap grey(3, 1, 4, VIEW_BOTTOM_LEFT, {{0x1F, 0x00}}, grey16);
    // The last sample is a zero byte, at which a string built from a plain literal would end.
    EXPECT_EQ(PnmOf(grey.bitmap, PnmType::Pam),
              Bytes("P7\nWIDTH 3\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n"
                    "\x10\xf0\x00"));
    const PngPicture greyPng = PngOf(grey.bitmap, PNG_FORMAT_GRAY);
    EXPECT_EQ(greyPng.colourType, PNG_COLOR_TYPE_GRAY);
    EXPECT_EQ(greyPng.bitDepth, 8);
    EXPECT_EQ(greyPng.pixels, (std::vector<uint8_t>{16, 240, 0}));
    EXPECT_EQ(NaturalPnmType(BitmapRows(grey.bitmap)), PnmType::Pgm);

    // Index 1 comes first, so teal precedes red in the output.
    TestBitmap colour(2, 1, 8, VIEW_TOP_LEFT, {{1, 0}}, {RED, TEAL});
    EXPECT_EQ(PnmOf(colour.bitmap, PnmType::Ppm), Pnm("P6", 2, 1, 255, {0, 128, 128, 255, 0, 0}));
    const PngPicture colourPng = PngOf(colour.bitmap, PNG_FORMAT_RGB);
    EXPECT_EQ(colourPng.colourType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(colourPng.pixels, (std::vector<uint8_t>{0, 128, 128, 255, 0, 0}));
    EXPECT_EQ(NaturalPnmType(BitmapRows(colour.bitmap)), PnmType::Ppm);
}

TEST(Writers, OneBitPicturesStayOneBit) {
    // Index 0 white and 1 black, the other way round from the kernel's loaders.
    TestBitmap inverted(10, 1, 1, VIEW_TOP_LEFT, {{0x80, 0x40}}, {WHITE, BLACK});
    // PBM's 1 is black, as index 1 is here, so the bits pass unchanged: pixels 0 and 9 are black.
    EXPECT_EQ(PnmOf(inverted.bitmap, PnmType::Pbm), Pnm("P4", 10, 1, 0, {0x80, 0x40}));
    const PngPicture bw = PngOf(inverted.bitmap, PNG_FORMAT_GRAY);
    EXPECT_EQ(bw.bitDepth, 1);
    EXPECT_EQ(bw.colourType, PNG_COLOR_TYPE_GRAY);
    EXPECT_EQ(bw.pixels, (std::vector<uint8_t>{0, 255, 255, 255, 255, 255, 255, 255, 255, 0}));

    TestBitmap normal(3, 2, 1, VIEW_BOTTOM_LEFT, {{0x40}, {0xA0}}, {BLACK, WHITE});
    // Here the bits are inverted: 010 becomes 101, or 0xA0. The five unused bits of the byte must
    // stay 0, where a plain inversion of 0x40 would give 0xBF.
    EXPECT_EQ(PnmOf(normal.bitmap, PnmType::Pbm), Pnm("P4", 3, 2, 0, {0xA0, 0x40}));
    EXPECT_EQ(PngOf(normal.bitmap, PNG_FORMAT_GRAY).pixels,
              (std::vector<uint8_t>{0, 255, 0, 255, 0, 255}));

    // Two colours: a 1-bit palette PNG; as PBM, cut at grey 128.
    TestBitmap colour(2, 1, 1, VIEW_TOP_LEFT, {{0x40}}, {RED, TEAL});
    const PngPicture palette = PngOf(colour.bitmap, PNG_FORMAT_RGB);
    EXPECT_EQ(palette.bitDepth, 1);
    EXPECT_EQ(palette.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(palette.pixels, (std::vector<uint8_t>{255, 0, 0, 0, 128, 128}));
    // Red has grey 76 and teal 90, both under 128, so both pixels come out black: bits 11, or
    // 0xC0.
    EXPECT_EQ(PnmOf(colour.bitmap, PnmType::Pbm), Pnm("P4", 2, 1, 0, {0xC0}));

    // Without a palette, 0 is black and 1 white, as in the kernel's save conversion.
    TestBitmap bare(2, 1, 1, VIEW_TOP_LEFT, {{0x40}});
    EXPECT_EQ(NaturalPnmType(BitmapRows(bare.bitmap)), PnmType::Pbm);
    EXPECT_EQ(PnmOf(bare.bitmap, PnmType::Pgm), Pnm("P5", 2, 1, 255, {0, 255}));
}

// The size the command reserves for an output before writing it: exactly what is written, for
// every type and kind of bitmap (odd widths for the packed and padded rows).
TEST(Writers, PnmFileSizeIsTheSizeWritten) {
    // 11 pixels take two bytes a row, of which the last five bits are unused.
    TestBitmap bilevel(11, 3, 1, VIEW_TOP_LEFT, {{0xA5, 0x40}, {0x00, 0x20}, {0xFF, 0xE0}},
                       {BLACK, WHITE});
    TestBitmap palette(3, 2, 8, VIEW_BOTTOM_LEFT, {{0, 1, 0}, {1, 1, 0}}, {RED, TEAL});
    TestBitmap colour(5, 2, 24, VIEW_TOP_LEFT,
                      {std::vector<uint8_t>(15, 7), std::vector<uint8_t>(15, 9)});
    TestBitmap alpha(1, 4, 32, VIEW_TOP_LEFT,
                     {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 8, 7, 6}, {5, 4, 3, 2}});
    // Each bitmap is written as each type, not just its natural one, so sizes after a conversion
    // are covered as well. The length compared includes the header.
    for (const TestBitmap* picture : {&bilevel, &palette, &colour, &alpha}) {
        for (const PnmType type : {PnmType::Pbm, PnmType::Pgm, PnmType::Ppm, PnmType::Pam}) {
            EXPECT_EQ(PnmFileSize(BitmapRows(picture->bitmap), type),
                      PnmOf(picture->bitmap, type).size())
                << picture->bitmap.BitsPerPixel << " bits, type " << static_cast<int>(type);
        }
    }
}

// The rows are left empty because only the geometry and the storage matter here. Each later bitmap
// starts out like the good one and has a single field changed after its allocation.
TEST(Writers, UsableRefusesBitmapsWhoseStorageDoesNotFit) {
    TestBitmap good(4, 4, 24, VIEW_TOP_LEFT, {{}, {}, {}, {}});
    EXPECT_TRUE(BitmapRows::Usable(good.bitmap));
    BitmapHandle notAllocated;
    EXPECT_FALSE(BitmapRows::Usable(notAllocated));
    TestBitmap shortData(4, 4, 24, VIEW_TOP_LEFT, {{}, {}, {}, {}});
    // Ten bytes do not hold even one row of 4 x 3 = 12.
    shortData.bitmap.Data.resize(10);
    EXPECT_FALSE(BitmapRows::Usable(shortData.bitmap));
    TestBitmap wide(4, 4, 24, VIEW_TOP_LEFT, {{}, {}, {}, {}});
    // A row would now need 300 bytes, while the storage was laid out for 4 pixels.
    wide.bitmap.Width = 100;
    EXPECT_FALSE(BitmapRows::Usable(wide.bitmap));
    TestBitmap depth(4, 4, 24, VIEW_TOP_LEFT, {{}, {}, {}, {}});
    // At 16 bits a row needs 8 bytes, fewer than at 24, so a lack of room is not what refuses this
    // one.
    depth.bitmap.BitsPerPixel = 16;
    EXPECT_FALSE(BitmapRows::Usable(depth.bitmap));
}

} // namespace
} // namespace PixmoraTest
