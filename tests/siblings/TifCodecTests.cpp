// The TIF codec on the kinds of TIFF met in EPS previews: described and loaded through a window
// with junk around the section, compared pixel for pixel with libtiff's tiff2rgba (CMYK through the
// colour profiles), and refusing damaged files with result codes (what every sibling promises is in
// SiblingContractTests.cpp).

#include "SiblingTestSupport.h"

#include "host/KernelMethods.h"
#include "siblings/common/SiblingFormats.h"
#include "siblings/tif/TifCodec.h"
#include "support/ColourTransform.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>

namespace Pixmora::Kernel::Testing {
namespace {

using Codecs::TifCodec;

// One fixture and what the codec should make of it. `bits` is the depth the codec delivers, which
// need not be the depth stored in the file: the grey and CMYK fixtures come out as 24 bits, and
// palette4.tif as 8 bits with a palette of 16 entries.
struct TiffCase {
    const char* file;
    int32_t bits;
    const char* compression;
    int32_t paletteEntries; // 0 for 24 and 32 bits
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TiffCase. Failures then name the fixture instead of dumping the struct's bytes.
void PrintTo(const TiffCase& c, std::ostream* os) {
    *os << c.file;
}

// The parameterised tests take 100 x 50 pixels and a single page for granted, so a fixture added
// here must have that shape or the tests need new fields.
const TiffCase kTiffCases[] = {
    {"bilevel-none.tif", 1, "None", 2},
    {"bilevel-g4.tif", 1, "CCITT G4", 2},
    {"bilevel-packbits.tif", 1, "PackBits", 2},
    {"bilevel-lzw.tif", 1, "LZW", 2},
    {"rgb-none.tif", 24, "None", 0},
    {"rgb-lzw.tif", 24, "LZW", 0},
    {"rgb-tiled.tif", 24, "None", 0},
    {"rgb-planar.tif", 24, "None", 0},
    {"rgb-bigendian.tif", 24, "LZW", 0},
    {"rgb-bottomup.tif", 24, "LZW", 0},
    {"rgba.tif", 32, "LZW", 0},
    {"gray8.tif", 24, "None", 0},
    {"cmyk.tif", 24, "None", 0},
    {"palette8.tif", 8, "LZW", 256},
    {"palette4.tif", 8, "PackBits", 16},
};

// The RGBA pixels tiff2rgba makes of a file (it decodes through the same RGBA interface of
// libtiff that the codec uses, and writes them as a plain RGBA TIFF).
// CMYK files show as the PostScript renderer shows CMYK: their samples through the colour
// profiles (the command's tests hold that to gs's own pixels).
bool ReferenceCmyk(const std::string& file, std::vector<uint32_t>& pixels, uint32_t& width,
                   uint32_t& height, bool& cmyk) {
    // False means only that the file could not be opened. For a file that is not CMYK the result
    // is true with `cmyk` false, and the pixels and sizes are left untouched, which tells
    // ReferenceRgba to go on to tiff2rgba.
    TIFF* tiff = TIFFOpen(file.c_str(), "r");
    if (tiff == nullptr) {
        return false;
    }
    // libtiff leaves the variable alone when the tag is absent, so the initial 0 makes such a file
    // count as not CMYK.
    uint16_t photometric = 0;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    cmyk = photometric == PHOTOMETRIC_SEPARATED;
    if (cmyk) {
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        // libtiff reads scanlines from stripped files only, so a tiled CMYK fixture could not be
        // read this way.
        std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tiff)));
        std::vector<uint8_t> rgb(size_t{width} * 3);
        pixels.assign(static_cast<size_t>(width) * height, 0);
        const auto toRgb = Codecs::ColourTransform::CmykToRgb({});
        for (uint32_t y = 0; y < height; ++y) {
            TIFFReadScanline(tiff, line.data(), y, 0);
            toRgb->Convert(line.data(), rgb.data(), width);
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* p = rgb.data() + size_t{x} * 3;
                // Red goes into the lowest byte and alpha into the highest, so opaque red is
                // 0xFF0000FF. The tests pack the codec's pixels the same way before comparing. The
                // suffix in 255u matters: 255 << 24 does not fit a signed int.
                pixels[y * width + x] = p[0] | (p[1] << 8) | (p[2] << 16) | (255u << 24);
            }
        }
    }
    TIFFClose(tiff);
    return true;
}

// Fills `pixels` row by row from the top, `width` values a row, either from the CMYK conversion or
// from the output of tiff2rgba. The tool's output stays in `scratch` as reference.tif, so an input
// file in the same directory must have another name.
bool ReferenceRgba(const std::string& file, TempDir& scratch, std::vector<uint32_t>& pixels,
                   uint32_t& width, uint32_t& height) {
    bool cmyk = false;
    // Two outcomes share this exit. If the file could not be opened, `cmyk` is still false and so
    // is the result; if it is CMYK, the pixels are already filled in and the result is true.
    // Everything else goes on to the tool.
    if (!ReferenceCmyk(file, pixels, width, height, cmyk) || cmyk) {
        return cmyk;
    }
    const std::string out = scratch.File("reference.tif");
    // Uncompressed output keeps the reference independent of any codec beyond the one that decoded
    // the input.
    if (!RunTool("tiff2rgba -c none " + Quote(file) + " " + Quote(out))) {
        return false;
    }
    TIFF* tiff = TIFFOpen(out.c_str(), "r");
    if (tiff == nullptr) {
        return false;
    }
    uint16_t samples = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tiff)));
    pixels.assign(static_cast<size_t>(width) * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        TIFFReadScanline(tiff, line.data(), y, 0);
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = line.data() + static_cast<size_t>(x) * samples;
            // With three samples a pixel there is no fourth byte to read, so the pixel counts as
            // opaque.
            const uint32_t a = samples == 4 ? p[3] : 255;
            pixels[y * width + x] = p[0] | (p[1] << 8) | (p[2] << 16) | (a << 24);
        }
    }
    TIFFClose(tiff);
    return true;
}

class TifFixtureTest : public ::testing::TestWithParam<TiffCase> {};

// Describes the same bytes twice, first as a whole file and then as a section inside junk, and
// expects the same answers.
TEST_P(TifFixtureTest, DescribesTheFileThroughAWindowAsOnItsOwn) {
    const TiffCase& c = GetParam();
    const std::vector<uint8_t> bytes = ReadBytes(Fixture(c.file));
    ASSERT_FALSE(bytes.empty());
    TifCodec codec;

    WindowedFile alone(bytes, 0);
    FILEINFO direct;
    ASSERT_EQ(InfoOf(codec, alone.Redirects(), alone.Stream(), direct), RESULT_SUCCESS);
    EXPECT_EQ(direct.Format, Codecs::SIBLING_FORMAT_TIFF);
    EXPECT_EQ(direct.Width, 100);
    EXPECT_EQ(direct.Height, 50);
    EXPECT_EQ(direct.BitsPerPixel, c.bits);
    EXPECT_EQ(direct.Compression, c.compression);
    EXPECT_EQ(direct.TotalPages, 1);
    // Rows are padded to whole 32-bit words. At 1 bit, (100 + 31) / 32 is 4 words, 16 bytes a row
    // and 800 in all; at 24 bits, 2431 / 32 is 75 words, 300 bytes a row and 15000 in all.
    EXPECT_EQ(direct.SizeMem, ((100 * c.bits + 31) / 32) * 4 * 50);

    // Junk after the section is a whole preview or PostScript section in a real DOS EPS file.
    WindowedFile section(WindowedFile::Surrounded(bytes, 1234, 70000), 1234);
    // Offsets inside a TIFF count from its own first byte. A codec that took them from the start
    // of the whole file would look for the directory 1234 bytes too early, among the junk.
    FILEINFO windowed;
    ASSERT_EQ(InfoOf(codec, section.Redirects(), section.Stream(), windowed), RESULT_SUCCESS);
    EXPECT_EQ(windowed.Width, direct.Width);
    EXPECT_EQ(windowed.Height, direct.Height);
    EXPECT_EQ(windowed.BitsPerPixel, direct.BitsPerPixel);
    EXPECT_EQ(windowed.Compression, direct.Compression);
}

TEST_P(TifFixtureTest, LoadsTopRowFirstWithTheFlagsAndPaletteTheKernelExpects) {
    const TiffCase& c = GetParam();
    WindowedFile section(WindowedFile::Surrounded(ReadBytes(Fixture(c.file)), 30, 4096), 30);
    TifCodec codec;
    BitmapHandle bitmap;
    FILEINFO info;
    DeliveryLog log;
    ASSERT_EQ(LoadOf(codec, section.Redirects(), "any name", bitmap, info, &log), RESULT_SUCCESS);
    // The codec must open the file by name itself and close what it opened, once each, even though
    // the window hands out the same stream whatever the name.
    EXPECT_EQ(section.Opens(), 1);
    EXPECT_EQ(section.Closes(), 1);
    EXPECT_EQ(bitmap.Width, 100);
    EXPECT_EQ(bitmap.Height, 50);
    EXPECT_EQ(bitmap.BitsPerPixel, c.bits);
    EXPECT_EQ(bitmap.ViewPerspective, VIEW_TOP_LEFT);
    EXPECT_EQ(bitmap.Order, ORDER_RGB);
    EXPECT_EQ(bitmap.nColors, c.paletteEntries);
    // The size is asserted before the loop because the flags of the last row are tied to index 49.
    ASSERT_EQ(log.rows.size(), 50u);
    EXPECT_TRUE(log.singleLines);
    for (size_t i = 0; i < log.rows.size(); ++i) {
        // Each index matching its row number proves that no row is skipped, repeated or out of
        // order, also for the bottom-up and tiled fixtures.
        EXPECT_EQ(log.rows[i], static_cast<int32_t>(i));
        // Each row carries 3, the first adds 4 and the last adds 8: row 0 gives 7, row 25 gives 3
        // and row 49 gives 11.
        const uint32_t expected = 3u | (i == 0 ? 4u : 0u) | (i == 49 ? 8u : 0u);
        EXPECT_EQ(log.flags[i], expected) << "row " << i;
    }
}

TEST_P(TifFixtureTest, PixelsMatchTiff2rgba) {
    if (!HaveTool("tiff2rgba")) {
        GTEST_SKIP() << "tiff2rgba (Debian: libtiff-tools) is not installed";
    }
    const TiffCase& c = GetParam();
    TempDir scratch;
    std::vector<uint32_t> reference;
    uint32_t width = 0;
    uint32_t height = 0;
    // The reference is made from the fixture on disk, while the codec below sees the same bytes
    // through a window, so a wrong offset shows as wrong pixels too.
    ASSERT_TRUE(ReferenceRgba(Fixture(c.file), scratch, reference, width, height));

    WindowedFile section(WindowedFile::Surrounded(ReadBytes(Fixture(c.file)), 512, 512), 512);
    TifCodec codec;
    BitmapHandle bitmap;
    FILEINFO info;
    ASSERT_EQ(LoadOf(codec, section.Redirects(), "x", bitmap, info), RESULT_SUCCESS);
    ASSERT_EQ(static_cast<uint32_t>(bitmap.Width), width);
    ASSERT_EQ(static_cast<uint32_t>(bitmap.Height), height);
    int mismatches = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const auto p = Pixel(bitmap, static_cast<int32_t>(x), static_cast<int32_t>(y));
            const uint32_t ours =
                p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
            // The counter moves only when the pixels differ, as the second operand is not
            // evaluated otherwise. The first four mismatches are reported one by one and the rest
            // are only counted, so a wholly wrong image does not print 5000 lines.
            if (ours != reference[y * width + x] && ++mismatches < 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << ours << " vs "
                              << reference[y * width + x];
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Runs each of the three parameterised tests above on each row of the table.
INSTANTIATE_TEST_SUITE_P(Previews, TifFixtureTest, ::testing::ValuesIn(kTiffCases));

// Writes a 32-bit value into a little-endian TIFF at `at`.
// Makes a TIFF file at `path` whose tags and rows `write` gives; false when libtiff cannot.
template <typename Write> bool WriteTiff(const std::string& path, Write&& write) {
    // Mode "w" truncates, so a path can be written again. `write` returns nothing, so true means
    // that the file could be created, not that each tag was accepted.
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        return false;
    }
    write(tiff);
    // Closing is what writes the pending directory, so the file must not be read before this
    // returns.
    TIFFClose(tiff);
    return true;
}

// The codec's description of the file at `path`, as a file on its own.
int32_t DescribeFile(const std::string& path, FILEINFO& info) {
    WindowedFile file(ReadBytes(path), 0);
    TifCodec codec;
    return InfoOf(codec, file.Redirects(), file.Stream(), info);
}

// Lowest byte first: 0x0208 becomes 08 02 00 00. The four bytes must already exist, as the vector
// is not grown, and the file must be a little-endian one for libtiff to read the value back.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Each damaged copy keeps its first four bytes, the byte order and the TIFF number, so it can
// still be recognised. What is broken comes after them: the directory offset, the data or the
// length.
TEST(TifCodecTest, DamagedFilesAnswerErrorCodes) {
    const std::vector<uint8_t> lzw = ReadBytes(Fixture("rgb-lzw.tif"));
    const std::vector<uint8_t> g4 = ReadBytes(Fixture("bilevel-g4.tif"));
    ASSERT_FALSE(lzw.empty());
    ASSERT_FALSE(g4.empty());
    struct Damage {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Damage> damaged;
    {
        auto b = lzw;
        // Bytes 4 to 7 of a classic TIFF header hold the offset of the first directory.
        Put32(b, 4, static_cast<uint32_t>(b.size() + 100)); // first directory past the end
        damaged.push_back({"directory past the end", b});
    }
    {
        auto b = lzw;
        // An offset of zero ends the chain of directories, here before it has begun.
        Put32(b, 4, 0); // no directory at all
        damaged.push_back({"no directory", b});
    }
    {
        // The strip data of tiffcp's output lies before the directory: overwrite it.
        auto b = lzw;
        // Starts just after the 8-byte header. The fixture must hold at least 1508 bytes, or the
        // write would run past the vector.
        std::memset(b.data() + 8, 0xFF, 1500);
        damaged.push_back({"garbage LZW data", b});
    }
    {
        auto b = g4;
        std::memset(b.data() + 8, 0x00, 600);
        damaged.push_back({"garbage G4 data", b});
    }
    // The header is complete, but the directory offset in it now points beyond the data.
    damaged.push_back({"header only", std::vector<uint8_t>(lzw.begin(), lzw.begin() + 8)});
    // gs writes the directory first and the strip (bytes 314 to 1569) after it.
    damaged.push_back({"strip cut short", std::vector<uint8_t>(g4.begin(), g4.begin() + 900)});

    // One codec object serves all the damaged files in turn, so a failure must not leave anything
    // behind that upsets the next file.
    TifCodec codec;
    for (const Damage& d : damaged) {
        WindowedFile file(d.bytes, 0);
        FILEINFO info;
        const int32_t described = InfoOf(codec, file.Redirects(), file.Stream(), info);
        BitmapHandle bitmap;
        const int32_t loaded = LoadOf(codec, file.Redirects(), "x", bitmap, info);
        // Loading must fail for each kind of damage, while describing may succeed, since damaged
        // strip data need not show until it is decoded.
        EXPECT_LT(loaded, 0) << d.what;
        EXPECT_NE(described, RESULT_NOT_RECOGNISED) << d.what << ": a TIFF is still a TIFF";
        if (described != RESULT_SUCCESS) {
            EXPECT_LT(described, 0) << d.what;
        }
    }
}

// The bitmap has the file's depth but only 10 x 10 pixels. Rows of 300 bytes copied into rows with
// 30 bytes of pixels would overrun its memory, so the codec has to compare the shape before it
// delivers anything.
TEST(TifCodecTest, ABitmapAllocatedInAnotherShapeIsNotWrittenInto) {
    WindowedFile file(ReadBytes(Fixture("rgb-lzw.tif")), 0);
    TifCodec codec;
    BitmapHandle bitmap;
    ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&bitmap, bitmap.uStructSize, 10, 10, 24),
              RESULT_SUCCESS);
    FILEINFO info;
    EXPECT_EQ(LoadOf(codec, file.Redirects(), "x", bitmap, info), RESULT_INVALID_PARAMETER);
}

// The callback accepts rows 0, 1 and 2 with 1 and refuses row 3. The load must return that very
// value, not a code of its own, and four calls show that no row follows the refusal.
TEST(TifCodecTest, TheCallbacksRefusalEndsTheLoadWithItsValue) {
    WindowedFile file(ReadBytes(Fixture("rgb-lzw.tif")), 0);
    TifCodec codec;
    BitmapHandle bitmap;
    FILEINFO info;
    int calls = 0;
    EXPECT_EQ(LoadWith(codec, file.Redirects(), "x", bitmap, info,
                       [&calls](FILEINFO*, BitmapHandle*, uint8_t*, uint32_t, int32_t row, int32_t,
                                void*) { return ++calls, row == 3 ? -4242 : 1; }),
              -4242);
    EXPECT_EQ(calls, 4);
}

// Each pixel is a palette index followed by an alpha byte. An 8-bit palette bitmap has no place
// for the alpha, so the codec has to deliver 32 bits.
TEST(TifCodecTest, PaletteWithAlphaIsDeliveredAs32BitsLikeTiff2rgba) {
    TempDir scratch;
    const std::string path = scratch.File("palette-alpha.tif");
    ASSERT_TRUE(WriteTiff(path, [](TIFF* tiff) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 4);
        // Order matters to libtiff here: the colour map's length is taken from the bits per
        // sample, and the extra samples are checked against the samples per pixel, so both must be
        // set first.
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 2);
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        std::vector<uint16_t> r(256), g(256), b(256);
        for (int i = 0; i < 256; ++i) {
            // Colour map entries are 16 bits wide, and multiplying by 257 puts the same value in
            // both bytes: 255 becomes 65535. The three ramps differ, so that swapped channels
            // would show: index 10 is red 10, green 245 and blue 70.
            r[i] = static_cast<uint16_t>(i * 257);
            g[i] = static_cast<uint16_t>((255 - i) * 257);
            b[i] = static_cast<uint16_t>((i * 7 % 256) * 257);
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
        for (uint32_t y = 0; y < 4; ++y) {
            uint8_t row[16];
            for (int x = 0; x < 8; ++x) {
                // The largest index is 3 * 8 + 7 * 30 = 234 and the largest alpha 7 * 36 = 252, so
                // neither wraps.
                row[2 * x] = static_cast<uint8_t>(y * 8 + x * 30);
                row[2 * x + 1] = static_cast<uint8_t>(x * 36);
            }
            TIFFWriteScanline(tiff, row, y, 0);
        }
    }));
    WindowedFile file(ReadBytes(path), 0);
    TifCodec codec;
    FILEINFO info;
    ASSERT_EQ(InfoOf(codec, file.Redirects(), file.Stream(), info), RESULT_SUCCESS);
    EXPECT_EQ(info.BitsPerPixel, 32);
    BitmapHandle bitmap;
    ASSERT_EQ(LoadOf(codec, file.Redirects(), "x", bitmap, info), RESULT_SUCCESS);
    EXPECT_EQ(bitmap.BitsPerPixel, 32);
    // The depth checks come before this, so they still run on a machine without the tool; only the
    // pixel comparison is skipped.
    if (!HaveTool("tiff2rgba")) {
        GTEST_SKIP() << "tiff2rgba (Debian: libtiff-tools) is not installed";
    }
    std::vector<uint32_t> reference;
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_TRUE(ReferenceRgba(path, scratch, reference, width, height));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const auto p = Pixel(bitmap, static_cast<int32_t>(x), static_cast<int32_t>(y));
            const uint32_t ours =
                p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
            EXPECT_EQ(ours, reference[y * width + x]) << x << "," << y;
        }
    }
}

TEST(TifCodecTest, ImagesBeyondTheFirstAreCountedAsPages) {
    TempDir scratch;
    const std::string two = scratch.File("two.tif");
    if (!HaveTool("tiffcp")) {
        GTEST_SKIP() << "tiffcp (Debian: libtiff-tools) is not installed";
    }
    // tiffcp appends its inputs as successive directories of one file, the 24-bit image first and
    // the bilevel one second.
    ASSERT_TRUE(RunTool("tiffcp " + Quote(Fixture("rgb-lzw.tif")) + " " +
                        Quote(Fixture("bilevel-g4.tif")) + " " + Quote(two)));
    WindowedFile file(WindowedFile::Surrounded(ReadBytes(two), 64, 64), 64);
    TifCodec codec;
    FILEINFO info;
    ASSERT_EQ(InfoOf(codec, file.Redirects(), file.Stream(), info), RESULT_SUCCESS);
    // Counting pages means following the chain of directories, whose offsets are again relative to
    // the section, here 64 bytes into the file.
    EXPECT_EQ(info.TotalPages, 2);
    EXPECT_EQ(info.BitsPerPixel, 24); // the first image is the one delivered
}

// FILEINFO's resolution from the TIFF's own tags, in pixels per inch whatever the unit.
TEST(TifCodecTest, ResolutionComesFromTheTagsInPixelsPerInch) {
    struct Case {
        const char* what;
        int unit;   // 0: no ResolutionUnit tag (inches, TIFF's default)
        float x, y; // 0: the tag left out
        double expectedX, expectedY;
    };
    // 100 pixels per centimetre are 100 * 2.54 = 254 per inch. Without a unit the numbers give
    // only a ratio, so both answers are 0. In the last case 0.5 on one axis also drops the valid
    // 300 on the other: the resolution is reported for both axes or for neither.
    const Case cases[] = {
        {"inches", RESUNIT_INCH, 300, 150, 300, 150},
        {"centimetres", RESUNIT_CENTIMETER, 100, 100, 254, 254},
        {"no unit tag", 0, 72, 72, 72, 72},
        {"an aspect ratio only", RESUNIT_NONE, 2, 1, 0, 0},
        {"no resolution tags", RESUNIT_INCH, 0, 0, 0, 0},
        {"below one pixel an inch", RESUNIT_INCH, 300, 0.5f, 0, 0},
    };
    TempDir scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratch.File("resolution.tif");
        ASSERT_TRUE(WriteTiff(path, [&c](TIFF* tiff) {
            TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 4);
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2);
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            if (c.unit != 0) {
                TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, c.unit);
            }
            // `x` decides for both tags, so a case either gives both values or leaves both out.
            if (c.x != 0) {
                TIFFSetField(tiff, TIFFTAG_XRESOLUTION, c.x);
                TIFFSetField(tiff, TIFFTAG_YRESOLUTION, c.y);
            }
            uint8_t row[4] = {0, 80, 160, 240};
            for (uint32_t y = 0; y < 2; ++y) {
                TIFFWriteScanline(tiff, row, y, 0);
            }
        }));
        FILEINFO info;
        ASSERT_EQ(DescribeFile(path, info), RESULT_SUCCESS);
        // The tags are stored as fractions and centimetres are converted, so exact equality would
        // be too strict.
        EXPECT_NEAR(info.XResolution, c.expectedX, 1e-3);
        EXPECT_NEAR(info.YResolution, c.expectedY, 1e-3);
    }
}

} // namespace
} // namespace Pixmora::Kernel::Testing
