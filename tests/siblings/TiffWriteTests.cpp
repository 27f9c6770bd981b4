// The TIF codec's save: every depth the kernel's bitmaps have, written through a redirect set
// and read back by the codec itself and by libtiff, and the failures a save can meet.

#include "SiblingTestSupport.h"

#include "host/KernelMethods.h"
#include "siblings/tif/TifCodec.h"

#include <gtest/gtest.h>
#include <tiffio.h>

namespace Pixmora::Kernel::Testing {
namespace {

using Codecs::TifCodec;

// One row of the save table. An empty palette means MakeBitmap sets none, as in the 24 and 32-bit
// rows.
struct SaveCase {
    const char* name;
    int32_t bits;
    int32_t order;
    std::vector<RgbQuad> palette;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// SaveCase for a failing case to print its name instead of raw bytes.
void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

// Spreads the greys evenly from 0 to 255: 256 entries step by 1, 16 entries would step by 17. At
// least two entries are needed, as one would divide by zero.
std::vector<RgbQuad> GreyRamp(int entries) {
    std::vector<RgbQuad> p(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        const auto v = static_cast<uint8_t>(i * 255 / (entries - 1));
        p[static_cast<size_t>(i)] = RgbQuad{v, v, v, 255};
    }
    return p;
}

// The casts wrap modulo 256, so entry 100 is (44, 155, 76). Green falls by one per entry, which
// keeps up to 256 entries distinct and lets a wrong index show as a wrong colour.
std::vector<RgbQuad> Colours(int entries) {
    std::vector<RgbQuad> p(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        p[static_cast<size_t>(i)] =
            RgbQuad{static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i),
                    static_cast<uint8_t>(i * 11), 255};
    }
    return p;
}

// A 13 x 7 bitmap (odd sizes: rows that end inside a byte) with a pattern in every depth.
std::unique_ptr<BitmapHandle> MakeBitmap(const SaveCase& c, int32_t view) {
    auto made = std::make_unique<BitmapHandle>();
    BitmapHandle& bitmap = *made;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_EQ(KernelMethods::Pxm_InitBitmap(&bitmap, bitmap.uStructSize, 13, 7, c.bits),
              RESULT_SUCCESS);
    bitmap.Order = c.order;
    bitmap.ViewPerspective = view;
    if (!c.palette.empty()) {
        KernelMethods::Pxm_SetBitmapNewPalette(&bitmap, c.palette.data(),
                                               static_cast<int32_t>(c.palette.size()));
    }
    for (int32_t y = 0; y < 7; ++y) {
        uint8_t* row = bitmap.Row(y);
        for (int32_t x = 0; x < 13; ++x) {
            // Reaches 450 at the last pixel (12, 6), so the narrower depths keep only the low
            // part: 194 in 8 bits, 2 in 4 bits.
            const int v = x * 19 + y * 37;
            switch (c.bits) {
            case 1:
                if ((x + y) % 3 == 0) {
                    // The leftmost pixel is the highest bit: x = 9 sets 0x40 in the row's second
                    // byte.
                    row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                }
                break;
            case 4:
                // Two pixels share a byte, the even x in the high half: in row 0, x = 2 gives 6
                // and x = 3 gives 9, so the second byte becomes 0x69.
                row[x / 2] |= static_cast<uint8_t>((v % 16) << (x % 2 == 0 ? 4 : 0));
                break;
            case 8:
                row[x] = static_cast<uint8_t>(v);
                break;
            default:
                for (int k = 0; k < c.bits / 8; ++k) {
                    // Each channel gets its own multiple and offset, so swapped channels can't
                    // pass unseen. At (1, 0) the bytes are 19, 45, 71 and, with 32 bits, 97.
                    row[x * (c.bits / 8) + k] = static_cast<uint8_t>(v * (k + 1) + 7 * k);
                }
            }
        }
    }
    return made;
}

// TiffSaveFailureTest picks its 24-bit RGB picture from here by index 6, so inserting or moving
// rows before that one changes what it saves.
const SaveCase kSaveCases[] = {
    {"bilevel", 1, ORDER_RGB, {RgbQuad{0, 0, 0, 255}, RgbQuad{255, 255, 255, 255}}},
    {"bilevel-inverted", 1, ORDER_RGB, {RgbQuad{255, 255, 255, 255}, RgbQuad{0, 0, 0, 255}}},
    {"two-colours", 1, ORDER_RGB, {RgbQuad{10, 200, 30, 255}, RgbQuad{250, 0, 90, 255}}},
    {"palette4", 4, ORDER_RGB, Colours(16)},
    {"grey8", 8, ORDER_RGB, GreyRamp(256)},
    {"palette8", 8, ORDER_RGB, Colours(256)},
    {"rgb", 24, ORDER_RGB, {}},
    {"bgr", 24, ORDER_BGR, {}},
    {"rgba", 32, ORDER_RGB, {}},
};

class TiffSaveTest : public ::testing::TestWithParam<SaveCase> {};

// Compares colours by position through Pixel, not raw rows, and saves each case in both row
// orders. The loaded bitmap's depth and channel order are not asserted.
TEST_P(TiffSaveTest, ReadsBackPixelForPixel) {
    const SaveCase& c = GetParam();
    for (const int32_t view : {VIEW_TOP_LEFT, VIEW_BOTTOM_LEFT}) {
        const auto made = MakeBitmap(c, view);
        BitmapHandle& source = *made;
        MemoryFileSystem files;
        KernelCodecsRedirects redirects = MemoryRedirects(files);
        Codecs::SAVEDISPATCH save(redirects);
        save.pszFile = "out.tif";
        save.pBitmap = &source;
        save.nBits = c.bits;
        int progress = 0;
        // The total must be the height in rows. Keeping the latest count lets the check after the
        // save prove that the last report covered all 7 rows; returning 1 lets the save go on.
        save.pfnCallback = [&progress](const BitmapHandle*, int32_t done, int32_t total, void*) {
            EXPECT_EQ(total, 7);
            progress = done;
            return 1;
        };
        TifCodec codec;
        ASSERT_EQ(codec.fltSave(&save), RESULT_SUCCESS);
        EXPECT_EQ(progress, 7);

        BitmapHandle loaded;
        FILEINFO info;
        ASSERT_EQ(LoadOf(codec, redirects, "out.tif", loaded, info), RESULT_SUCCESS);
        ASSERT_EQ(loaded.Width, 13);
        ASSERT_EQ(loaded.Height, 7);
        for (int32_t y = 0; y < 7; ++y) {
            for (int32_t x = 0; x < 13; ++x) {
                auto expected = Pixel(source, x, y);
                if (c.bits == 32) {
                    // The RGBA reader hands unassociated alpha back premultiplied.
                    for (int k = 0; k < 3; ++k) {
                        // Adding 127 rounds to the nearest value: 37 under alpha 169 gives 6380 /
                        // 255 = 25, where plain truncation would give 24. Alpha itself is left as
                        // it was.
                        expected[k] = static_cast<uint8_t>((expected[k] * expected[3] + 127) / 255);
                    }
                }
                ASSERT_EQ(Pixel(loaded, x, y), expected) << c.name << " at " << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, TiffSaveTest, ::testing::ValuesIn(kSaveCases));

// A 24-bit picture and in-memory files to save it to.
class TiffSaveFailureTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order: the redirects are built on these files, and
    // the reference to the bitmap needs its owner first.
    MemoryFileSystem files;
    KernelCodecsRedirects redirects = MemoryRedirects(files);
    TifCodec codec;
    const std::unique_ptr<BitmapHandle> made = MakeBitmap(kSaveCases[6], VIEW_TOP_LEFT);
    BitmapHandle& rgb = *made;
};

TEST_F(TiffSaveFailureTest, RefusesWhatItCannotWrite) {

    Codecs::SAVEDISPATCH otherDepth(redirects);
    otherDepth.pszFile = "a.tif";
    otherDepth.pBitmap = &rgb;
    // The bitmap has 24 bits per pixel, so asking for 8 would need a conversion.
    otherDepth.nBits = 8;
    EXPECT_EQ(codec.fltSave(&otherDepth), RESULT_BITS_PER_PIXEL) << "no conversion on save";

    BitmapHandle empty;
    Codecs::SAVEDISPATCH unallocated(redirects);
    unallocated.pszFile = "b.tif";
    unallocated.pBitmap = &empty;
    EXPECT_EQ(codec.fltSave(&unallocated), RESULT_BITS_PER_PIXEL);
    // With a depth that can be written, the same bitmap gets a different refusal, so the depth is
    // judged before the missing pixels are.
    empty.BitsPerPixel = 24;
    EXPECT_EQ(codec.fltSave(&unallocated), RESULT_INVALID_PARAMETER);

    Codecs::SAVEDISPATCH noName(redirects);
    noName.pBitmap = &rgb;
    EXPECT_EQ(codec.fltSave(&noName), RESULT_INVALID_PARAMETER);
    EXPECT_EQ(codec.fltSave(nullptr), RESULT_INVALID_PARAMETER);
}

TEST_F(TiffSaveFailureTest, OpenAndWriteFailuresAreReported) {

    // Works on a copy, so the fixture's own redirects stay usable for the later saves in this
    // test.
    KernelCodecsRedirects cannotOpen = redirects;
    cannotOpen.Open = [](const std::string&, int32_t, int32_t, int32_t) -> KernelStream* {
        return nullptr;
    };
    Codecs::SAVEDISPATCH a(cannotOpen);
    a.pszFile = "a.tif";
    a.pBitmap = &rgb;
    EXPECT_EQ(codec.fltSave(&a), RESULT_FILE_CREATE);

    // A disk that fills up after 100 bytes.
    KernelCodecsRedirects full = redirects;
    // The count sits behind a shared pointer because the lambda is stored in a copyable function
    // object: copies of the redirect set then go on counting against the same 100 bytes.
    auto written = std::make_shared<int64_t>(0);
    full.Write = [written, inner = redirects.Write](KernelStream* s, const uint8_t* b, int32_t n) {
        // Room never drops below zero. With 90 bytes written, a request for 40 moves 10 and later
        // ones move none; the short count returned is the only sign of failure the codec gets.
        const int32_t room = static_cast<int32_t>(std::max<int64_t>(0, 100 - *written));
        const uint32_t moved = inner(s, b, std::min(n, room));
        *written += moved;
        return moved;
    };
    Codecs::SAVEDISPATCH b(full);
    b.pszFile = "b.tif";
    b.pBitmap = &rgb;
    EXPECT_EQ(codec.fltSave(&b), RESULT_FILE_WRITE);

    Codecs::SAVEDISPATCH c(redirects);
    c.pszFile = "c.tif";
    c.pBitmap = &rgb;
    c.pfnCallback = [](const BitmapHandle*, int32_t done, int32_t, void*) {
        // Refuses at the second row, midway through the 7, with a value that must come back
        // unchanged as the result of the save.
        return done == 2 ? -77 : 1;
    };
    EXPECT_EQ(codec.fltSave(&c), -77) << "the progress callback's refusal ends the save";
}

TEST_F(TiffSaveFailureTest, AnErrorRaisedByARedirectPassesOnAfterCleanUp) {
    int closes = 0;
    KernelCodecsRedirects throwing = redirects;
    throwing.Write = [](KernelStream*, const uint8_t*, int32_t) -> uint32_t {
        throw std::runtime_error("disk gone");
    };
    // Counts the call and still closes the real stream, so the in-memory file is released as
    // usual.
    throwing.Close = [&closes, inner = redirects.Close](KernelStream* s) {
        ++closes;
        inner(s);
    };
    Codecs::SAVEDISPATCH save(throwing);
    save.pszFile = "x.tif";
    save.pBitmap = &rgb;
    EXPECT_THROW(codec.fltSave(&save), std::runtime_error);
    // Exactly one close: the stream is neither left open when the exception leaves the save nor
    // closed twice.
    EXPECT_EQ(closes, 1);
}

} // namespace
} // namespace Pixmora::Kernel::Testing
