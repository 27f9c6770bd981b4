// The whole chain: the kernel's convenience API with the EPS codec and the real sibling modules.
// DOS EPS files made by epstool load through their previews (format 63, 64) or, without the
// preview option, through their PostScript (300); stand-alone files reach their own codec.

#include "SiblingTestSupport.h"

#include "host/FormatCodes.h"
#include "host/KernelMethods.h"
#include "kernel/Api.h"
#include "kernel/KernelSettings.h"
#include "siblings/common/SiblingFormats.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace Pixmora::Kernel::Testing {
namespace {

// What one file must come out as under the given flags. `codec` is the name the API reports as
// used, and `bits` is expected both of the description and of the loaded bitmap.
struct ChainCase {
    const char* file;
    uint32_t flags;
    const char* codec;
    int32_t format;
    int32_t bits;
};

void PrintTo(const ChainCase& c, std::ostream* os) {
    *os << c.file << " flags " << c.flags;
}

constexpr uint32_t kPreview = LOAD_OPTION_USE_PREVIEW;

// Two files appear twice to show that the flag alone decides the path: picture-tiffg4.eps answers
// its 1-bit preview with kPreview, and a 24-bit rendering of its PostScript without it.
const ChainCase kChainCases[] = {
    {"picture-tiff4.eps", kPreview, "EPS", Codecs::EPS_FORMAT_TIFF_PREVIEW, 1},
    {"picture-tiffg4.eps", kPreview, "EPS", Codecs::EPS_FORMAT_TIFF_PREVIEW, 1},
    {"picture-tiff24.eps", kPreview, "EPS", Codecs::EPS_FORMAT_TIFF_PREVIEW, 24},
    {"picture-wmf.eps", kPreview, "EPS", Codecs::EPS_FORMAT_WMF_PREVIEW, 24},
    {"picture-tiffg4.eps", 0, "EPS", Codecs::EPS_FORMAT_POSTSCRIPT, 24},
    {"picture-wmf.eps", 0, "EPS", Codecs::EPS_FORMAT_POSTSCRIPT, 24},
    {"picture.eps", 0, "PDF", Codecs::SIBLING_FORMAT_POSTSCRIPT, 24},
    {"rgb-lzw.tif", 0, "TIF", Codecs::SIBLING_FORMAT_TIFF, 24},
    {"palette8.tif", 0, "TIF", Codecs::SIBLING_FORMAT_TIFF, 8},
    {"vector.wmf", 0, "WMF", Codecs::SIBLING_FORMAT_WMF, 24},
};

class ChainTest : public ::testing::TestWithParam<ChainCase> {
protected:
    // A skip here keeps the test body from running. It covers the whole table, including the
    // entries that never reach the renderer.
    void SetUp() override {
        if (!HaveTool("gs")) {
            GTEST_SKIP() << "gs (Debian: ghostscript) is not installed";
        }
    }
};

TEST_P(ChainTest, DescribesAndLoadsThroughTheRightCodec) {
    const ChainCase& c = GetParam();
    FileOptions options;
    options.Flags = c.flags;
    FILEINFO info;
    std::string used;
    ASSERT_EQ(Pxm_FileInfo(Fixture(c.file), info, options, &used), RESULT_SUCCESS);
    EXPECT_EQ(used, c.codec);
    EXPECT_EQ(info.Format, c.format);
    EXPECT_EQ(info.BitsPerPixel, c.bits);

    BitmapHandle bitmap;
    FILEINFO loadedInfo;
    ASSERT_EQ(Pxm_LoadFile(Fixture(c.file), bitmap, loadedInfo, options, &used), RESULT_SUCCESS);
    // A caller may size its buffers from the description, so the load has to agree with what
    // Pxm_FileInfo said earlier.
    EXPECT_EQ(bitmap.Width, info.Width);
    EXPECT_EQ(bitmap.Height, info.Height);
    EXPECT_EQ(bitmap.BitsPerPixel, c.bits);
}

INSTANTIATE_TEST_SUITE_P(Files, ChainTest, ::testing::ValuesIn(kChainCases));

// The pixels of one file compared with those of another, both through the kernel.
int Mismatches(const std::string& a, uint32_t flagsA, const std::string& b) {
    FileOptions optionsA;
    optionsA.Flags = flagsA;
    BitmapHandle first;
    BitmapHandle second;
    FILEINFO info;
    // A failed load or a difference in size answers -1, not 0, so a comparison that never took
    // place cannot pass as a match. `info` is shared because neither description is used.
    if (Pxm_LoadFile(a, first, info, optionsA) != RESULT_SUCCESS ||
        Pxm_LoadFile(b, second, info, FileOptions{}) != RESULT_SUCCESS ||
        first.Width != second.Width || first.Height != second.Height) {
        return -1;
    }
    int mismatches = 0;
    for (int32_t y = 0; y < first.Height; ++y) {
        for (int32_t x = 0; x < first.Width; ++x) {
            // Whole pixels are compared, so one that differs in several channels counts once.
            mismatches += Pixel(first, x, y) != Pixel(second, x, y) ? 1 : 0;
        }
    }
    return mismatches;
}

TEST(ChainPixelsTest, APreviewLoadsWithThePixelsOfTheTiffItHolds) {
    ScratchDir scratch;
    if (!HaveTool("epstool")) {
        GTEST_SKIP() << "epstool is not installed";
    }
    for (const char* file : {"picture-tiff4.eps", "picture-tiffg4.eps", "picture-tiff24.eps"}) {
        const std::string tiff = scratch.File(std::string(file) + ".tif");
        ASSERT_TRUE(RunTool("epstool --quiet --extract-preview " + Quote(Fixture(file)) + " " +
                            Quote(tiff)));
        // The same TIFF goes two ways, inside the EPS through the EPS codec and extracted as a
        // file of its own, and must give the same pixels.
        EXPECT_EQ(Mismatches(Fixture(file), kPreview, tiff), 0) << file;
    }
}

TEST(ChainPixelsTest, AMetafilePreviewLoadsWithThePixelsOfTheMetafile) {
    EXPECT_EQ(Mismatches(Fixture("picture-wmf.eps"), kPreview, Fixture("picture.wmf")), 0);
}

TEST(ChainPixelsTest, ThePostScriptSectionRendersAsTheVectorEpsItHolds) {
    if (!HaveTool("gs")) {
        GTEST_SKIP() << "gs (Debian: ghostscript) is not installed";
    }
    // epstool copied picture.eps as the PostScript section unchanged.
    EXPECT_EQ(Mismatches(Fixture("picture-tiffg4.eps"), 0, Fixture("picture.eps")), 0);
}

// Needs four readable bytes at `at`; nothing is checked here. The top byte is widened to unsigned
// before the shift because a value such as 0x80 shifted by 24 does not fit an int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A copy of a DOS EPS fixture whose TIFF preview keeps its directory but has its first strip's
// data zeroed: the preview is described, and fails when it is decoded.
std::string WithDamagedStrip(ScratchDir& scratch, const char* file) {
    std::vector<uint8_t> bytes = ReadBytes(Fixture(file));
    const uint32_t section = Le32(bytes, 20); // uTiffOffset
    EXPECT_EQ(bytes[section], 'I');           // gs writes little-endian TIFF
    // Offsets inside the TIFF count from its own start, not from the start of the EPS, so
    // `section` is added. With a section at 100 and a stored offset of 8, the directory is at 108.
    const uint32_t directory = section + Le32(bytes, section + 4);
    const uint16_t entries = static_cast<uint16_t>(bytes[directory] | (bytes[directory + 1] << 8));
    uint32_t strip = 0;
    for (uint16_t i = 0; i < entries; ++i) {
        // A directory is a 2-byte count followed by 12-byte entries, so entry 0 starts at
        // directory + 2 and entry 1 at directory + 14.
        const size_t at = directory + 2 + 12u * i;
        // Tag 273 is TIFF's StripOffsets; an entry's value field starts at its byte 8.
        if ((bytes[at] | (bytes[at + 1] << 8)) == 273) {
            strip = Le32(bytes, at + 8); // one strip: the offset is in the entry
        }
    }
    // Were the tag not found, `strip` would stay 0 and the loop below would wipe the TIFF's
    // header, so the file would fail for a different reason than the test means.
    EXPECT_NE(strip, 0u);
    // At most 200 bytes are zeroed, fewer when the file ends sooner.
    for (uint32_t i = 0; i < 200 && section + strip + i < bytes.size(); ++i) {
        bytes[section + strip + i] = 0;
    }
    const std::string path = scratch.File(std::string("damaged-") + file);
    WriteBytes(path, bytes);
    return path;
}

TEST(ChainDamageTest, ADamagedTiffPreviewAnswersAnError) {
    ScratchDir scratch;
    FileOptions options;
    options.Flags = kPreview;
    const std::string path = WithDamagedStrip(scratch, "picture-tiffg4.eps");
    FILEINFO info;
    EXPECT_EQ(Pxm_FileInfo(path, info, options), RESULT_SUCCESS) << "the directory is intact";
    BitmapHandle bitmap;
    // The failed decode has to reach the caller as a format error, with no picture made from the
    // PostScript section in its place.
    EXPECT_EQ(Pxm_LoadFile(path, bitmap, info, options), RESULT_FORMAT);
}

TEST(ChainDamageTest, AMetafilePreviewLibwmfCannotScanIsNotDescribed) {
    // libwmf reads every record when it describes a metafile, so a damaged one is refused then;
    // the EPS codec takes that as a rejection of the section, and no codec describes the file.
    ScratchDir scratch;
    std::vector<uint8_t> bytes = ReadBytes(Fixture("picture-wmf.eps"));
    const uint32_t section = Le32(bytes, 12); // uWmfOffset
    // The section's first 40 bytes stay as they were; the 64 after them are overwritten.
    for (uint32_t i = 40; i < 104; ++i) {
        bytes[section + i] = 0xFF;
    }
    const std::string path = scratch.File("damaged.eps");
    WriteBytes(path, bytes);
    FileOptions options;
    options.Flags = kPreview;
    BitmapHandle bitmap;
    FILEINFO info;
    // Unlike the damaged TIFF above, which is described and then fails with RESULT_FORMAT, this
    // file is already turned away at the describing step.
    EXPECT_EQ(Pxm_LoadFile(path, bitmap, info, options), RESULT_NOT_RECOGNISED);
}

TEST(ChainRasterTest, TheCodecsOwnRasterEpsRoundTripsWithoutStartingGhostscript) {
    ScratchDir scratch;
    const std::string marker = scratch.File("gs-started");
    const std::string fake = scratch.File("fake-gs");
    WriteBytes(fake, Text("#!/bin/sh\ntouch '" + marker + "'\nexit 1\n"));
    // Without the execute permission the script could not start, and the marker would be missing
    // whatever the codec did.
    ASSERT_EQ(::chmod(fake.c_str(), 0700), 0);
    ScopedEnv program("PIXMORA_GHOSTSCRIPT", fake);

    BitmapHandle grey;
    ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&grey, grey.uStructSize, 9, 5, 8), RESULT_SUCCESS);
    std::vector<RgbQuad> ramp(256);
    // Palette entry i is grey i, so a pixel's colour equals its stored byte and can be compared
    // after the round trip.
    for (int i = 0; i < 256; ++i) {
        ramp[static_cast<size_t>(i)] =
            RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 255};
    }
    KernelMethods::Pxm_SetBitmapNewPalette(&grey, ramp.data(), 256);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 9; ++x) {
            // All 45 values differ and fit a byte: a step right adds 28, a step down adds 1, and
            // the largest is 8 * 28 + 4 = 228. A shifted or flipped row therefore shows up as a
            // mismatch.
            grey.Row(y)[x] = static_cast<uint8_t>(x * 28 + y);
        }
    }
    const std::string eps = scratch.File("raster.eps");
    ASSERT_EQ(Pxm_SaveFile(eps, grey, "EPS", 8), RESULT_SUCCESS);
    BitmapHandle loaded;
    FILEINFO info;
    std::string used;
    ASSERT_EQ(Pxm_LoadFile(eps, loaded, info, FileOptions{}, &used), RESULT_SUCCESS);
    EXPECT_EQ(used, "EPS");
    EXPECT_EQ(info.Format, Codecs::EPS_FORMAT_RASTER);
    ASSERT_EQ(loaded.Width, 9);
    ASSERT_EQ(loaded.Height, 5);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 9; ++x) {
            // One channel is enough, since the source's palette has equal red, green and blue.
            EXPECT_EQ(Pixel(loaded, x, y)[0], Pixel(grey, x, y)[0]) << x << "," << y;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the raster EPS went to the renderer";
}

} // namespace
} // namespace Pixmora::Kernel::Testing
