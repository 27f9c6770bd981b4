// The writer's options: the default file when none is asked for, the text each option writes,
// the DOS EPS file's sections, refusals, and a compressor without memory.

#include "Ascii85Decode.h"
#include "FailingNothrowNew.h"
#include "tests/support/RasterEps.h"

#include "codec/Codec.h"
#include "host/KernelMethods.h"
#include "host/Results.h"
#include "kernel/Api.h"
#include "kernel/SaveConversion.h"
#include "kernel/Streams.h"
#include "save/PreviewScaler.h"
#include "support/ColourTransform.h"
#include "support/DosEpsHeader.h"
#include "tests/kernel/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace PixmoraTest {
namespace {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;
using Pixmora::Tests::TwoByTwoEps;

// A bitmap whose pixels follow x and y; 24 bits in RGB order, or 8 bits with a grey palette.
void MakeBitmap(BitmapHandle& bitmap, int32_t width, int32_t height, int32_t bits) {
    // A failed ASSERT here returns from this helper alone and not from the test that called it,
    // which goes on with the bitmap as it is.
    ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&bitmap, sizeof bitmap, width, height, bits),
              RESULT_SUCCESS);
    // Entry i is grey level i, so a pixel's index is also the sample expected in the file.
    if (bits == 8) {
        std::vector<RgbQuad> grey(256);
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<uint8_t>(i);
            grey[static_cast<size_t>(i)] = RgbQuad{v, v, v, 255};
        }
        ASSERT_EQ(KernelMethods::Pxm_SetBitmapNewPalette(&bitmap, grey.data(), 256),
                  RESULT_SUCCESS);
    }
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap.Row(y);
        for (size_t i = 0; i < PackedRowBytes(width, bits); ++i) {
            // Steps of 13 along a row and 7 down, cut to 8 bits. Row 0 begins 00 0D 1A 27 and row
            // 1 begins 07 14 21 2E, which are the hex digits that the tests of the text look for.
            row[i] = static_cast<uint8_t>(i * 13 + static_cast<size_t>(y) * 7);
        }
    }
}

// Saves through the codec and the kernel's conversion into memory; the result and the file.
struct Saved {
    // Besides the result and the file, the number of clean-ups is kept. It tells a refusal before
    // the conversion was set up (0) from one after it (1).
    int32_t result = 0;
    std::string file;
    int cleans = 0;
};

Saved SaveToMemory(BitmapHandle& bitmap, const SaveOptions& options,
                   const std::function<void(KernelCodecsRedirects&)>& change = {}) {
    MemoryFileSystem files;
    KernelCodecsRedirects redirects = MemoryRedirects(files);
    // The change is made before the record is built from the redirects, so a test can take one
    // away, such as Seek, for the whole save.
    if (change) {
        change(redirects);
    }
    SAVEDISPATCH record(redirects);
    InstallSaveConversion(record);
    Saved saved;
    // Replaces the Clean that InstallSaveConversion put in, so it must come after that call. It
    // counts and then forwards, because the real clean-up is still needed.
    record.SaveFileClean = [&saved](BitmapHandle* source, BitmapHandle*& saveBitmap,
                                    uint32_t& flags, uint8_t*& rowBuffer, SAVEFILESTRUCT*& state) {
        ++saved.cleans;
        SaveFileClean(source, saveBitmap, flags, rowBuffer, state);
    };
    record.pszFile = "out.eps";
    record.pBitmap = &bitmap;
    record.nBits = 8;
    record.Options = options;
    saved.result = Codec().fltSave(&record);
    // If the save never made the file, the text stays empty, which is how the refusal tests see
    // that nothing was written.
    if (const auto bytes = files.Get("out.eps")) {
        saved.file.assign(bytes->begin(), bytes->end());
    }
    return saved;
}

// Binary mode keeps CR LF as it is. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of a filtered file's data: the ASCII85 text after the image call, decoded.
std::optional<std::vector<uint8_t>> DataOf(const std::string& file) {
    // The marker is 8 characters long, so the data starts at data + 8. The "~>" is kept in what is
    // passed on, because DecodeAscii85 refuses text without it.
    const size_t data = file.find("} exec\r\n");
    const size_t end = file.find("~>", data);
    if (data == std::string::npos || end == std::string::npos) {
        return std::nullopt;
    }
    return DecodeAscii85(file.substr(data + 8, end + 2 - data - 8));
}

TEST(EpsSaveOptions, DefaultOptionsWriteTheDefaultFile) {
    BitmapHandle bitmap;
    MakeBitmap(bitmap, 2, 2, 8);
    // Overwrites the pattern with the four samples 00 FF and 80 0A for the comparison with
    // TwoByTwoEps.
    bitmap.Row(0)[0] = 0x00, bitmap.Row(0)[1] = 0xFF, bitmap.Row(1)[0] = 0x80,
    bitmap.Row(1)[1] = 0x0A;
    SaveOptions options;
    options.PreviewSize = 99; // without a preview it means nothing
    const Saved saved = SaveToMemory(bitmap, options);
    ASSERT_EQ(saved.result, RESULT_SUCCESS);
    EXPECT_EQ(saved.file, TwoByTwoEps());

    // The kernel's two calls write the same file.
    Pixmora::Kernel::Testing::TempDir dir;
    ASSERT_EQ(Pxm_SaveFile(dir.File("a.eps"), bitmap, "EPS", 8), RESULT_SUCCESS);
    ASSERT_EQ(Pxm_SaveFile(dir.File("b.eps"), bitmap, "EPS", 8, SaveOptions{}), RESULT_SUCCESS);
    EXPECT_EQ(ReadFile(dir.File("a.eps")), TwoByTwoEps());
    EXPECT_EQ(ReadFile(dir.File("b.eps")), TwoByTwoEps());
}

// The lines each option puts in the file, on pictures of odd sizes.
TEST(EpsSaveOptions, EachOptionWritesItsText) {
    struct Case {
        const char* what;
        int32_t width, height, bits;
        SaveOptions options;
        // Put between line ends when searched for, so these must be whole lines; the strings in
        // absent may not occur anywhere.
        std::vector<std::string> lines; // each must be in the file, CR LF ended
        std::vector<std::string> absent;
    };
    SaveOptions colour;
    // Colour is written only for a colour picture: the 8-bit case with a grey palette still uses
    // the image operator. A 24-bit picture without this option comes out grey.
    colour.Color = true;
    SaveOptions dpi300;
    // A pixel is 72 / dpi points, so 37 x 23 pixels at 300 are 8.88 x 5.52. The bounding box
    // rounds up to 9 x 6 and the high-resolution box keeps the fractions. Without a resolution the
    // colour case has 0.75 points a pixel, as at 96 dpi: 3 x 2 pixels give 2.25 x 1.5.
    dpi300.Dpi = 300;
    SaveOptions dpi72;
    dpi72.Dpi = 72;
    SaveOptions rle;
    rle.Compression = EpsCompression::RunLength;
    // Copied from colour, so this case has both options and needs the predictor to know of 3
    // colours.
    SaveOptions flateColour = colour;
    flateColour.Compression = EpsCompression::Flate;
    const Case cases[] = {
        {"colour",
         3,
         2,
         24,
         colour,
         {"%%BoundingBox: 0 0 3 2", "%%HiResBoundingBox: 0 0 2.25 1.5",
          "/picstr width 3 mul string def", "width height 8", "false 3 colorimage",
          // 3 pixels, 9 samples a row
          "000D1A2734414E5B68", "0714212E3B4855626F", "%%LanguageLevel: 1"},
         {"%%LanguageLevel: 2", "%%LanguageLevel: 3"}},
        {"grey kept grey", 5, 1, 8, colour, {"image", "000D1A2734"}, {"colorimage"}},
        {"300 dpi",
         37,
         23,
         8,
         dpi300,
         {"%%BoundingBox: 0 0 9 6", "%%HiResBoundingBox: 0 0 8.88 5.52", "/pixwidth 8.88 def",
          "/pixheight 5.52 def"},
         {}},
        {"72 dpi",
         37,
         23,
         24,
         dpi72,
         {"%%BoundingBox: 0 0 37 23", "%%HiResBoundingBox: 0 0 37 23", "/pixwidth 37 def"},
         {"colorimage"}},
        {"run length",
         7,
         3,
         8,
         rle,
         {"%%LanguageLevel: 2", "/rawdata currentfile /ASCII85Decode filter def",
          "/data rawdata /RunLengthDecode filter def",
          "{data image data closefile rawdata flushfile} exec"},
         {"readhexstring"}},
        {"flate in colour",
         7,
         3,
         24,
         flateColour,
         {"%%LanguageLevel: 3",
          "/data rawdata << /Predictor 12 /Colors 3 /BitsPerComponent 8 /Columns 7 >> "
          "/FlateDecode filter def",
          "{data false 3 colorimage data closefile rawdata flushfile} exec"},
         {}},
    };
    for (const Case& c : cases) {
        BitmapHandle bitmap;
        MakeBitmap(bitmap, c.width, c.height, c.bits);
        const Saved saved = SaveToMemory(bitmap, c.options);
        ASSERT_EQ(saved.result, RESULT_SUCCESS) << c.what;
        EXPECT_EQ(saved.cleans, 1) << c.what;
        // Searching backwards from position 0 can match only there, so this asks whether the file
        // begins with the line.
        EXPECT_EQ(saved.file.rfind("%!PS-Adobe-3.0 EPSF-3.0\r\n", 0), 0u) << c.what;
        // The three closing lines are 11, 10 and 7 characters with their CR LF, 28 in all.
        EXPECT_EQ(saved.file.substr(saved.file.size() - 28), "%%Trailer\r\nshowpage\r\n%%EOF\r\n")
            << c.what;
        for (const std::string& line : c.lines) {
            // The line ends on both sides matter: without them "image" would also be found inside
            // "colorimage".
            EXPECT_NE(saved.file.find("\n" + line + "\r\n"), std::string::npos)
                << c.what << ": " << line << "\n"
                << saved.file;
        }
        for (const std::string& text : c.absent) {
            EXPECT_EQ(saved.file.find(text), std::string::npos) << c.what << ": " << text;
        }
        // 7-bit clean text.
        for (const char ch : saved.file) {
            ASSERT_TRUE(ch == '\r' || ch == '\n' || (ch >= ' ' && ch <= '~')) << c.what;
        }
    }
}

TEST(EpsSaveOptions, OutOfRangeOptionsAreRefusedBeforeAnythingIsWritten) {
    // Builds each case from options with colour on and then applies its change, so the changed
    // fields are what gets it refused.
    const auto with = [](auto change) {
        SaveOptions options;
        options.Color = true;
        change(options);
        return options;
    };
    // The values lie outside the accepted ranges, some just past the end, such as 4097, level 10
    // and quality 101. NaN needs its own case: it compares false with any bound, so a check that
    // only rejects what is too small or too large would let it through.
    const SaveOptions cases[] = {
        with([](SaveOptions& o) { o.Dpi = 0.5; }),
        with([](SaveOptions& o) { o.Dpi = -72; }),
        with([](SaveOptions& o) { o.Dpi = 1e6; }),
        with([](SaveOptions& o) { o.Dpi = std::numeric_limits<double>::quiet_NaN(); }),
        with([](SaveOptions& o) { o.Preview = EpsPreview::Tiff, o.PreviewSize = 0; }),
        with([](SaveOptions& o) { o.Preview = EpsPreview::Tiff, o.PreviewSize = 4097; }),
        with([](SaveOptions& o) { o.Compression = static_cast<EpsCompression>(9); }),
        with([](SaveOptions& o) { o.Compression = EpsCompression::Flate, o.FlateLevel = 10; }),
        with([](SaveOptions& o) { o.Compression = EpsCompression::Dct, o.Quality = 101; }),
        // Binary data is DCT's only: the other layouts end their data by ASCII85's marker.
        with([](SaveOptions& o) { o.Compression = EpsCompression::Flate, o.Binary = true; }),
        // JPEG data holds no mask.
        with([](SaveOptions& o) { o.Compression = EpsCompression::Dct, o.AlphaMask = true; }),
    };
    for (const SaveOptions& options : cases) {
        BitmapHandle bitmap;
        MakeBitmap(bitmap, 3, 3, 8);
        const Saved saved = SaveToMemory(bitmap, options);
        EXPECT_EQ(saved.result, RESULT_INVALID_PARAMETER);
        // No clean-up, because the options are checked before the conversion's Init is called.
        EXPECT_EQ(saved.cleans, 0);
        EXPECT_TRUE(saved.file.empty());
    }
    // A mask needs a picture with alpha.
    {
        // 24 bits leave no room for an alpha channel, so there is nothing to make the mask from.
        BitmapHandle opaque;
        MakeBitmap(opaque, 3, 3, 24);
        SaveOptions mask;
        mask.AlphaMask = true;
        const Saved saved = SaveToMemory(opaque, mask);
        EXPECT_EQ(saved.result, RESULT_INVALID_PARAMETER);
        EXPECT_TRUE(saved.file.empty());
    }
    // A preview needs a stream that can go back to the header.
    BitmapHandle bitmap;
    MakeBitmap(bitmap, 3, 3, 8);
    SaveOptions preview;
    preview.Preview = EpsPreview::Tiff;
    const Saved saved =
        SaveToMemory(bitmap, preview, [](KernelCodecsRedirects& r) { r.Seek = nullptr; });
    EXPECT_EQ(saved.result, RESULT_INVALID_PARAMETER);
    // Unlike the refusals above, this one comes after Init, so the conversion has to be cleaned
    // up.
    EXPECT_EQ(saved.cleans, 1);
    // So does binary data, whose byte count is written over its placeholder at the end.
    SaveOptions binary;
    binary.Compression = EpsCompression::Dct;
    binary.Binary = true;
    const Saved unseekable =
        SaveToMemory(bitmap, binary, [](KernelCodecsRedirects& r) { r.Seek = nullptr; });
    EXPECT_EQ(unseekable.result, RESULT_INVALID_PARAMETER);
}

// The level reaches zlib: its stream header names the level's class (RFC 1950's FLEVEL).
TEST(EpsSaveOptions, FlateLevelIsZlibsLevel) {
    // The first byte is 0x78 for deflate with a 32 KiB window. The second holds the level class in
    // its top two bits, and check bits that make the pair a multiple of 31: 0x789C is 31 x 996.
    // Level 0 is expected to give the same header as 3, where zlib's own level 0 would give 0x01,
    // so the writer does not pass 0 on as it is.
    const struct {
        uint8_t level;
        uint8_t header;
    } cases[] = {{0, 0x5E}, {1, 0x01}, {3, 0x5E}, {6, 0x9C}, {9, 0xDA}};
    for (const auto& c : cases) {
        BitmapHandle bitmap;
        MakeBitmap(bitmap, 17, 5, 24);
        SaveOptions flate;
        flate.Compression = EpsCompression::Flate;
        flate.FlateLevel = c.level;
        const Saved saved = SaveToMemory(bitmap, flate);
        ASSERT_EQ(saved.result, RESULT_SUCCESS);
        const auto bytes = DataOf(saved.file);
        // Checked with ASSERT because the lines below read the first two bytes.
        ASSERT_TRUE(bytes.has_value() && bytes->size() > 2);
        EXPECT_EQ((*bytes)[0], 0x78) << int{c.level};
        EXPECT_EQ((*bytes)[1], c.header) << int{c.level};
    }
}

// CMYK JPEG data is YCCK under the Adobe marker's transform 2, nothing subsampled, and libjpeg
// (the decoder of the renderer and of the native path alike) gives back the CMYK the profiles
// made of the picture, within what quality 100 loses.
TEST(EpsSaveOptions, CmykJpegDataIsYcckThatReadsBackAsTheSeparation) {
    // Two JPEG blocks each way, so the data has more than one block to get right.
    constexpr int32_t side = 16;
    BitmapHandle bitmap;
    ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&bitmap, sizeof bitmap, side, side, 24),
              RESULT_SUCCESS);
    std::vector<uint8_t> rgb;
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            // Smooth ramps: red to 240 across, green to 240 down, and blue from 200 to 110. With
            // no sharp edges JPEG loses little, which lets the limit at the end be tight.
            const uint8_t pixel[3] = {uint8_t(x * 16), uint8_t(y * 16), uint8_t(200 - x * 6)};
            rgb.insert(rgb.end(), pixel, pixel + 3);
        }
        // The row just added is the last 3 * side bytes of rgb, so the bitmap and the source of
        // the expected values hold the same pixels.
        std::copy(rgb.end() - 3 * side, rgb.end(), bitmap.Row(y));
    }
    std::vector<uint8_t> cmyk(rgb.size() / 3 * 4);
    // The expected values come from the same transform and profiles that the settings give, so the
    // comparison measures the JPEG step and not the colour conversion.
    ColourTransform::RgbToCmyk(SettingsProfiles())->Convert(rgb.data(), cmyk.data(), side * side);

    SaveOptions options;
    options.Cmyk = true;
    options.Compression = EpsCompression::Dct;
    options.Quality = 100;
    const Saved saved = SaveToMemory(bitmap, options);
    ASSERT_EQ(saved.result, RESULT_SUCCESS);
    auto jpeg = DataOf(saved.file);
    ASSERT_TRUE(jpeg.has_value());

    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // libjpeg needs its error manager before the decompressor is created, since creating it can
    // already report an error.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    // The decoder reads from this memory in place, so jpeg must stay unchanged until the decoding
    // is finished.
    jpeg_mem_src(&info, jpeg->data(), static_cast<unsigned long>(jpeg->size()));
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(info.jpeg_color_space, JCS_YCCK);
    EXPECT_TRUE(info.saw_Adobe_marker);
    EXPECT_EQ(info.Adobe_transform, 2);
    // A factor of 1 for each component in both directions means that none is stored at a lower
    // resolution.
    for (int c = 0; c < info.num_components; ++c) {
        EXPECT_EQ(info.comp_info[c].h_samp_factor, 1) << c;
        EXPECT_EQ(info.comp_info[c].v_samp_factor, 1) << c;
    }
    // Reading the header sets a default output space, so the choice must come after that and
    // before decoding starts. libjpeg then turns YCCK back into CMYK.
    info.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&info);
    std::vector<uint8_t> back(cmyk.size());
    while (info.output_scanline < info.output_height) {
        // output_scanline moves on with each row read, so it gives both the place of the next row
        // and the end of the loop.
        JSAMPROW row = back.data() + size_t{info.output_scanline} * side * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    int worst = 0;
    for (size_t i = 0; i < cmyk.size(); ++i) {
        // The samples are compared as stored, without inverting them, and the largest single
        // difference counts, so one bad pixel cannot hide in a mean.
        worst = std::max(worst, std::abs(int{back[i]} - int{cmyk[i]}));
    }
    EXPECT_LE(worst, 6);
}

// A wide picture is converted to CMYK in several bands of rows, the last one short: every row
// comes out as the profiles make it, in its place.
TEST(EpsSaveOptions, CmykBandsKeepEveryRowInItsPlace) {
    constexpr int32_t width = 70000; // 14 rows a band
    // At 14 rows a band, 30 rows make bands of 14, 14 and 2.
    constexpr int32_t height = 30;
    BitmapHandle bitmap;
    MakeBitmap(bitmap, width, height, 24);
    std::vector<uint8_t> expected(size_t{width} * height * 4);
    const auto toCmyk = ColourTransform::RgbToCmyk(SettingsProfiles());
    // The expected rows are converted one by one, without bands, so a row that the writer repeats,
    // drops or misplaces shows up as a difference.
    for (int32_t y = 0; y < height; ++y) {
        toCmyk->Convert(bitmap.Row(y), expected.data() + size_t(y) * width * 4, width);
    }
    SaveOptions options;
    options.Cmyk = true;
    options.Compression = EpsCompression::Flate;
    const Saved saved = SaveToMemory(bitmap, options);
    ASSERT_EQ(saved.result, RESULT_SUCCESS);
    const auto deflated = DataOf(saved.file);
    ASSERT_TRUE(deflated.has_value());
    // Each row is one filter byte (PNG's Up) and the differences from the row above.
    const size_t rowBytes = size_t{width} * 4;
    // One byte more than the rows need. Data that is one byte too long then still unpacks and
    // fails the check of the length, and does not look like a buffer that was too small.
    std::vector<uint8_t> filtered(height * (rowBytes + 1) + 1);
    // Goes in as the room in the buffer and comes back as the number of bytes unpacked.
    uLongf length = static_cast<uLongf>(filtered.size());
    ASSERT_EQ(uncompress(filtered.data(), &length, deflated->data(),
                         static_cast<uLong>(deflated->size())),
              Z_OK);
    ASSERT_EQ(length, height * (rowBytes + 1));
    std::vector<uint8_t> samples(expected.size());
    for (size_t y = 0; y < size_t{height}; ++y) {
        ASSERT_EQ(filtered[y * (rowBytes + 1)], 2);
        for (size_t i = 0; i < rowBytes; ++i) {
            // The first row has no row above it, so its differences are taken from zero. The sums
            // wrap at 256: a difference of 250 over a 10 gives 4.
            const uint8_t above = y == 0 ? 0 : samples[(y - 1) * rowBytes + i];
            samples[y * rowBytes + i] =
                static_cast<uint8_t>(filtered[y * (rowBytes + 1) + 1 + i] + above);
        }
    }
    EXPECT_TRUE(samples == expected);
}

TEST(EpsSaveOptions, CompressorWithoutMemoryIsNoMemory) {
    BitmapHandle bitmap;
    MakeBitmap(bitmap, 9, 4, 24);
    SaveOptions flate;
    flate.Compression = EpsCompression::Flate;
    FailNextNothrowArray(64 * 1024); // zlib's window, through the writer's allocator
    const Saved saved = SaveToMemory(bitmap, flate);
    // Without this the test could not tell a handled failure from a compressor that never asked
    // for that size.
    EXPECT_TRUE(NothrowArrayFailed());
    EXPECT_EQ(saved.result, RESULT_NO_MEMORY);
    // The conversion was already set up when the compressor failed, so it has to be released here
    // too.
    EXPECT_EQ(saved.cleans, 1);
}

TEST(EpsSaveOptions, DosEpsFileHoldsThePostScriptAndTheTiffPreview) {
    BitmapHandle bitmap;
    MakeBitmap(bitmap, 301, 10, 24);
    SaveOptions options;
    options.Color = true;
    options.Compression = EpsCompression::RunLength;
    options.Preview = EpsPreview::Tiff;
    // Saved to disk and not to memory, because Pxm_FileInfo reads the preview back by its path.
    Pixmora::Kernel::Testing::TempDir dir;
    const std::string path = dir.File("dos.eps");
    ASSERT_EQ(Pxm_SaveFile(path, bitmap, "EPS", 8, options), RESULT_SUCCESS);
    const std::string file = ReadFile(path);
    ASSERT_GT(file.size(), EPS_DOS_HEADER_SIZE);
    const EPSDOSHEADER header = EpsParseDosHeader(reinterpret_cast<const uint8_t*>(file.data()));
    EXPECT_EQ(header.uMagic, EPS_DOS_MAGIC);
    EXPECT_EQ(header.uPsOffset, EPS_DOS_HEADER_SIZE);
    EXPECT_EQ(header.uWmfOffset, 0u);
    EXPECT_EQ(header.uWmfLength, 0u);
    // The sections follow each other without gaps: the header, the PostScript, and the TIFF up to
    // the end of the file. The lengths are known only after writing, which is why a preview needs
    // Seek.
    EXPECT_EQ(header.uTiffOffset, header.uPsOffset + header.uPsLength);
    EXPECT_EQ(header.uTiffOffset + header.uTiffLength, file.size());
    // The value the format uses to say that there is no checksum to verify.
    EXPECT_EQ(header.wChecksum, 0xFFFF);
    const std::string ps = file.substr(header.uPsOffset, header.uPsLength);
    EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0 EPSF-3.0\r\n", 0), 0u);
    // The PostScript section must end with its own last lines, 10 and 7 characters, with none of
    // the TIFF after them.
    EXPECT_EQ(ps.substr(ps.size() - 17), "showpage\r\n%%EOF\r\n");
    // The length is given because the text holds a zero byte; without it the string would stop
    // after "II*".
    EXPECT_EQ(file.substr(header.uTiffOffset, 4), std::string("II*\0", 4));

    // The preview: 256 pixels on the long side, in colour, through the TIF codec.
    FILEINFO info;
    FileOptions preview;
    // Asks for the facts of the preview and not of the PostScript, whose picture is 301 x 10.
    preview.Flags = LOAD_OPTION_USE_PREVIEW;
    ASSERT_EQ(Pxm_FileInfo(path, info, preview), RESULT_SUCCESS);
    EXPECT_EQ(info.Width, 256);
    EXPECT_EQ(info.Height, 9); // 10 x 256 / 301, rounded
    // The preview follows the Color option; it is not reduced to grey.
    EXPECT_EQ(info.BitsPerPixel, 24);
}

// Each preview pixel is the rounded mean of the box it covers.
TEST(PreviewScaler, BoxMeans) {
    struct Case {
        int32_t width, height, bits;
        // The longest side the preview may have. A smaller picture is not enlarged: 3 x 1 stays as
        // it is under a limit of 256.
        uint32_t longest;
        std::vector<uint8_t> rows; // all rows, packed
        int32_t previewWidth, previewHeight;
        // In the first case the boxes hold 0, 2, 1, 3 and 10, 20, 30, 41, with means 1.5 and
        // 25.25, so 2 and 25. In the 1-bit case a set bit counts as 255: three of six pixels give
        // 127.5, so 128, and one of six gives 42.5, so 43. In the last case 600 rows do not divide
        // evenly into 256.
        std::vector<uint8_t> preview;
    } cases[] = {
        {4, 2, 8, 2, {0, 2, 10, 20, 1, 3, 30, 41}, 2, 1, {2, 25}},
        {3, 1, 8, 256, {7, 8, 9}, 3, 1, {7, 8, 9}},
        {2, 2, 24, 1, {0, 0, 0, 4, 8, 12, 0, 0, 0, 0, 0, 1}, 1, 1, {1, 2, 3}},
        {9, 2, 1, 3, {0b11100000, 0b10000000, 0b00000000, 0}, 3, 1, {128, 0, 43}},
        {1, 600, 8, 256, std::vector<uint8_t>(600, 5), 1, 256, std::vector<uint8_t>(256, 5)},
    };
    for (const Case& c : cases) {
        PreviewScaler scaler;
        ASSERT_EQ(scaler.Begin(c.width, c.height, c.bits, c.longest), RESULT_SUCCESS);
        // The rows are packed without padding; 9 pixels of 1 bit take 2 bytes, the first pixel in
        // the highest bit.
        const size_t rowBytes = PackedRowBytes(c.width, c.bits);
        // Begin comes first, then each row once from the top, and the bitmap is read only after
        // the last.
        for (int32_t y = 0; y < c.height; ++y) {
            scaler.AddRow(c.rows.data() + static_cast<size_t>(y) * rowBytes);
        }
        BitmapHandle& out = scaler.Bitmap();
        // The size is checked with ASSERT before the rows are read by it.
        ASSERT_EQ(out.Width, c.previewWidth);
        ASSERT_EQ(out.Height, c.previewHeight);
        std::vector<uint8_t> pixels;
        // Only the bytes that hold pixels are taken from each row, so whatever may follow them in
        // the bitmap is not compared.
        const size_t outBytes = PackedRowBytes(out.Width, out.BitsPerPixel);
        for (int32_t y = 0; y < out.Height; ++y) {
            pixels.insert(pixels.end(), out.Row(y), out.Row(y) + outBytes);
        }
        EXPECT_EQ(pixels, c.preview) << c.width << " x " << c.height << " at " << c.bits;
    }
}

} // namespace
} // namespace PixmoraTest
