// The render options: the size a page is described at is the size it loads at, for every mix of
// scale, fitting, box and alpha; each option's pixels against gs's own output with the same
// switches; the edge levels the anti-aliasing keeps; and the method for pages too large to draw
// larger.

#include "RenderFixture.h"

#include "kernel/KernelSettings.h"
#include "siblings/pdf/PdfCodec.h"
#include "siblings/pdf/RenderMethod.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <limits>
#include <set>

namespace Pixmora::Kernel::Testing {
namespace {

using Codecs::PdfCodec;

using RenderTestOptions::Options;

constexpr const char* kBox = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 110 70\n";
constexpr const char* kBoth =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 101 51\n%%HiResBoundingBox: 0.5 0.5 100.5 "
    "50.25\n";
constexpr const char* kHiResOnly = "%!PS-Adobe-3.0 EPSF-3.0\n%%HiResBoundingBox: 0 0 30.4 20\n";
constexpr const char* kNoBox = "%!PS-Adobe-3.0\n%%Title: letter\n";

struct SizeCase {
    const char* what;
    const char* header;
    Options options;
    int32_t width;
    int32_t height;
    int32_t bits;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.what;
}

const SizeCase kSizeCases[] = {
    {"scale", kBox, {.scale = 1.5}, 150, 75, 24},
    {"scale on the resolution", kBox, {.dpi = 144, .scale = 2}, 400, 200, 24},
    {"fit: the width limits", kBox, {.fitWidth = 300, .fitHeight = 300}, 300, 150, 24},
    {"fit: the height limits", kBox, {.fitWidth = 1000, .fitHeight = 25}, 50, 25, 24},
    {"fit rounds the other side", kBox, {.fitWidth = 7, .fitHeight = 1000}, 7, 4, 24},
    {"fit wins over resolution and scale",
     kBox,
     {.dpi = 600, .scale = 3, .fitWidth = 64, .fitHeight = 64},
     64,
     32,
     24},
    {"fit a letter page", kNoBox, {.fitWidth = 100, .fitHeight = 100}, 77, 100, 24},
    {"alpha", kBox, {.alpha = true}, 100, 50, 32},
    {"the high resolution box by default", kBoth, {}, 100, 50, 24},
    {"the integer box when asked", kBoth, {.integerBox = true}, 101, 51, 24},
    {"the integer box fitted",
     kBoth,
     {.fitWidth = 202, .fitHeight = 202, .integerBox = true},
     202,
     102,
     24},
    {"no integer box: the high resolution one", kHiResOnly, {.integerBox = true}, 30, 20, 24},
    {"an unusable scale counts as 1", kBox, {.scale = -2}, 100, 50, 24},
    {"the scaled resolution stops at 100000 dpi",
     kHiResOnly,
     {.dpi = 50000, .scale = 4},
     42222,
     27778,
     24},
};

class RenderSizeTest : public ::testing::TestWithParam<SizeCase> {};

// Describing needs no renderer; loading, where gs is there, must deliver what was described.
TEST_P(RenderSizeTest, DescribeGivesTheSizeLoadDelivers) {
    const SizeCase& c = GetParam();
    const SettingsGuard settings;
    Apply(c.options);
    const std::string text = std::string(c.header) + "%%EndComments\n0 0 moveto 5 5 lineto "
                                                     "stroke\nshowpage\n";
    PdfCodec codec;
    WindowedFile file(Text(text), 0);
    FILEINFO info;
    ASSERT_EQ(InfoOf(codec, file.Redirects(), file.Stream(), info), RESULT_SUCCESS);
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, c.height);
    EXPECT_EQ(info.BitsPerPixel, c.bits);
    // A page past the kernel's pixel limit is refused before rendering (PostScriptRenderTest).
    if (!HaveTool("gs") || static_cast<uint64_t>(c.width) * static_cast<uint64_t>(c.height) >
                               KernelSettings::MaxPixels()) {
        return;
    }
    MemoryFileSystem files;
    files.Put("page.eps", Text(text));
    KernelCodecsRedirects redirects = MemoryRedirects(files);
    BitmapHandle bitmap;
    FILEINFO loaded;
    ASSERT_EQ(LoadOf(codec, redirects, "page.eps", bitmap, loaded), RESULT_SUCCESS);
    EXPECT_EQ(bitmap.Width, c.width);
    EXPECT_EQ(bitmap.Height, c.height);
    EXPECT_EQ(bitmap.BitsPerPixel, c.bits);
}

INSTANTIATE_TEST_SUITE_P(Options, RenderSizeTest, ::testing::ValuesIn(kSizeCases));

// Text, a thin slanted stroke, a circle, fills and unpainted parts of the page:
// anti-aliased edges everywhere, and a background that is the page's own where it is painted.
constexpr const char* kDrawing =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n%%EndComments\n"
    "0.9 0.8 0.2 setrgbcolor 5 5 moveto 60 10 lineto 50 45 lineto closepath fill\n"
    "0 0 0.6 setrgbcolor 0.4 setlinewidth 2 48 moveto 98 3 lineto stroke\n"
    "0.7 0 0 setrgbcolor 70 25 18 0 360 arc 1.5 setlinewidth stroke\n"
    "/Helvetica findfont 11 scalefont setfont 0 setgray 8 30 moveto (Pix) show\n"
    "1 1 1 setrgbcolor 80 5 moveto 95 5 lineto 95 15 lineto closepath fill\nshowpage\n";

struct PixelCase {
    const char* what;
    Options options;
    const char* switches; // gs's, beside -dEPSCrop
    int32_t width;
    int32_t height;
};

void PrintTo(const PixelCase& c, std::ostream* os) {
    *os << c.what;
}

const PixelCase kPixelCases[] = {
    {"anti-aliasing 4, the default", {}, "-sDEVICE=png16m -r288 -dDownScaleFactor=4", 100, 50},
    {"anti-aliasing 2", {.antialias = 2}, "-sDEVICE=png16m -r144 -dDownScaleFactor=2", 100, 50},
    {"anti-aliasing 1", {.antialias = 1}, "-sDEVICE=png16m -r72", 100, 50},
    {"alpha",
     {.alpha = true},
     "-sDEVICE=pngalpha -r288 -dDownScaleFactor=4 -dTextAlphaBits=1 -dGraphicsAlphaBits=1",
     100,
     50},
    {"alpha without anti-aliasing",
     {.alpha = true, .antialias = 1},
     "-sDEVICE=pngalpha -r72 -dTextAlphaBits=1 -dGraphicsAlphaBits=1",
     100,
     50},
    {"scale", {.scale = 1.5}, "-sDEVICE=png16m -r432 -dDownScaleFactor=4", 150, 75},
    {"size",
     {.fitWidth = 300, .fitHeight = 300},
     "-sDEVICE=png16m -r864 -dDownScaleFactor=4",
     300,
     150},
    {"size, alpha and anti-aliasing 2",
     {.fitWidth = 200, .fitHeight = 80, .alpha = true, .antialias = 2},
     "-sDEVICE=pngalpha -r230.4 -dDownScaleFactor=2 -dTextAlphaBits=1 -dGraphicsAlphaBits=1",
     160,
     80},
};

class RenderPixelTest : public PostScriptRenderTest,
                        public ::testing::WithParamInterface<PixelCase> {};

TEST_P(RenderPixelTest, MatchesGsWithTheSameSwitchesPixelForPixel) {
    const PixelCase& c = GetParam();
    Apply(c.options);
    const std::string eps = scratch_.File("drawing.eps");
    WriteBytes(eps, Text(kDrawing));
    BitmapHandle bitmap;
    ASSERT_EQ(Load(Text(kDrawing), bitmap), RESULT_SUCCESS);
    const RgbaImage reference = GsReference(eps, c.switches);
    ASSERT_EQ(reference.width, c.width) << "gs gave another page";
    ASSERT_EQ(reference.height, c.height);
    ASSERT_EQ(bitmap.Width, c.width);
    ASSERT_EQ(bitmap.Height, c.height);
    ASSERT_EQ(bitmap.BitsPerPixel, c.options.alpha ? 32 : 24);
    int mismatches = 0;
    std::set<uint8_t> alphas;
    for (int32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x) {
            const auto p = Pixel(bitmap, x, y);
            mismatches += p != reference.At(x, y) ? 1 : 0;
            alphas.insert(p[3]);
        }
    }
    EXPECT_EQ(mismatches, 0);
    if (c.options.alpha) {
        // Unpainted parts are clear, painted ones opaque, and with anti-aliasing edges between.
        EXPECT_TRUE(alphas.count(0) && alphas.count(255));
        EXPECT_GT(alphas.size(), c.options.antialias > 1 ? 3u : 1u);
    } else {
        EXPECT_EQ(Pixel(bitmap, c.width - 1, c.height / 2),
                  (std::array<uint8_t, 4>{255, 255, 255, 255}))
            << "the background is white";
    }
}

INSTANTIATE_TEST_SUITE_P(Options, RenderPixelTest, ::testing::ValuesIn(kPixelCases));

TEST_F(PostScriptRenderTest, AnEdgeKeepsSeventeenLevelsAtTheDefaultAndTwoWithout) {
    // A black wedge with a shallow edge across a white page: every coverage a pixel can have.
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 20\n"
                            "0 0 moveto 200 0 lineto 200 17.3 lineto closepath fill\nshowpage\n";
    for (const auto& [level, levels] : {std::pair{4u, 17u}, {2u, 5u}, {1u, 2u}}) {
        KernelSettings::SetRenderAntialias(level);
        BitmapHandle bitmap;
        ASSERT_EQ(Load(Text(eps), bitmap), RESULT_SUCCESS);
        std::set<uint8_t> greys;
        for (int32_t y = 0; y < bitmap.Height; ++y) {
            for (int32_t x = 0; x < bitmap.Width; ++x) {
                greys.insert(Pixel(bitmap, x, y)[0]);
            }
        }
        EXPECT_EQ(greys.size(), levels) << level;
    }
}

// The first `keep` bytes of `path` (0: all of it).
void Cut(const std::string& path, size_t keep) {
    if (keep != 0) {
        std::vector<uint8_t> bytes = ReadBytes(path);
        bytes.resize(std::min(bytes.size(), keep));
        WriteBytes(path, bytes);
    }
}

// A stand-in's script that leaves a copy of `made` where -sOutputFile= says.
std::string CopyTo(const std::string& made) {
    return "for a; do case $a in -sOutputFile=*) o=\"${a#-sOutputFile=}\";; esac; done\n"
           "cp '" +
           made + "' \"$o\"\n";
}

// A PNG file of `width` x `height`, RGB or RGBA, written with libpng's simplified writer.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, bool alpha) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(i * 7);
    }
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

// What the stand-in leaves where -sOutputFile= says: the page must be read back exactly as asked
// for, samples as they stand, and anything else answers RESULT_RENDERER.
TEST_F(FakeRendererTest, APngOutputThatIsNotThePageAskedForAnswersRendererError) {
    struct Case {
        const char* what;
        uint32_t width, height;
        bool alpha;  // of the file
        size_t keep; // bytes of it kept; 0: all
        int32_t result;
    };
    const std::string png = scratch_.File("made.png");
    AllowStandInToRunPrograms(); // the filter lets the stand-in run no cp
    for (const Case& c : {Case{"the page", 100, 50, true, 0, RESULT_SUCCESS},
                          Case{"another size", 100, 51, true, 0, RESULT_RENDERER},
                          Case{"RGB for RGBA", 100, 50, false, 0, RESULT_RENDERER},
                          Case{"cut short", 100, 50, true, 300, RESULT_RENDERER},
                          Case{"only the signature", 100, 50, true, 8, RESULT_RENDERER}}) {
        ASSERT_TRUE(WritePng(png, c.width, c.height, c.alpha));
        Cut(png, c.keep);
        UseRenderer(CopyTo(png));
        KernelSettings::SetRenderAlpha(true);
        BitmapHandle bitmap;
        ASSERT_EQ(Load(ReadBytes(Fixture("picture.eps")), bitmap), c.result) << c.what;
        if (c.result == RESULT_SUCCESS) {
            // The second pixel of the first row: file bytes 4 to 7.
            EXPECT_EQ(Pixel(bitmap, 1, 0), (std::array<uint8_t, 4>{28, 35, 42, 49}));
        }
    }
}

// A TIFF file of `width` x `height`, 8-bit RGB or RGBA in one plane, with `compression`.
bool WriteTiff(const std::string& path, uint32_t width, uint32_t height, uint16_t samples,
               uint16_t compression) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    if (samples == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    std::vector<uint8_t> row(size_t{width} * samples);
    bool ok = true;
    for (uint32_t y = 0; y < height && ok; ++y) {
        for (size_t i = 0; i < row.size(); ++i) {
            row[i] = static_cast<uint8_t>((y * row.size() + i) * 7);
        }
        ok = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

// The same for an anti-aliased page without alpha where it comes as uncompressed TIFF.
TEST_F(FakeRendererTest, ATiffOutputThatIsNotThePageAskedForAnswersRendererError) {
    if (!Codecs::Siblings::MethodFor(4, false, 100, 50).tiff) {
        GTEST_SKIP() << "built without libtiff: the page comes as PNG";
    }
    struct Case {
        const char* what;
        uint32_t width, height;
        uint16_t samples, compression;
        size_t keep; // bytes of it kept; 0: all
        int32_t result;
    };
    const std::string tif = scratch_.File("made.tif");
    AllowStandInToRunPrograms(); // the filter lets the stand-in run no cp
    for (const Case& c :
         {Case{"the page", 100, 50, 3, COMPRESSION_NONE, 0, RESULT_SUCCESS},
          Case{"another size", 101, 50, 3, COMPRESSION_NONE, 0, RESULT_RENDERER},
          Case{"RGBA for RGB", 100, 50, 4, COMPRESSION_NONE, 0, RESULT_RENDERER},
          Case{"compressed", 100, 50, 3, COMPRESSION_ADOBE_DEFLATE, 0, RESULT_RENDERER},
          Case{"cut short", 100, 50, 3, COMPRESSION_NONE, 3000, RESULT_RENDERER},
          Case{"only the header", 100, 50, 3, COMPRESSION_NONE, 8, RESULT_RENDERER}}) {
        ASSERT_TRUE(WriteTiff(tif, c.width, c.height, c.samples, c.compression)) << c.what;
        Cut(tif, c.keep);
        UseRenderer(CopyTo(tif));
        BitmapHandle bitmap;
        ASSERT_EQ(Load(ReadBytes(Fixture("picture.eps")), bitmap), c.result) << c.what;
        if (c.result == RESULT_SUCCESS) {
            // The second pixel of the first row: file bytes 3 to 5.
            EXPECT_EQ(Pixel(bitmap, 1, 0), (std::array<uint8_t, 4>{21, 28, 35, 255}));
        }
    }
}

TEST(RenderMethodTest, APageTooLargeToDrawLargerFallsBackToTheFactorThatFits) {
    using Codecs::Siblings::MethodFor;
    constexpr uint32_t kMost = std::numeric_limits<int32_t>::max();
    struct Case {
        uint32_t antialias, width, height, factor;
        bool alpha, png;
    };
    for (const Case& c :
         {Case{4, 100, 50, 4, false, true}, Case{2, 100, 50, 2, false, true},
          Case{1, 100, 50, 1, false, false}, Case{1, 100, 50, 1, true, true},
          Case{3, 100, 50, 2, false, true}, Case{0, 100, 50, 1, false, false},
          Case{4, kMost / 4, 1, 4, false, true}, Case{4, 1, kMost / 3, 2, false, true},
          Case{4, kMost, 1, 1, false, false}}) {
        const auto method = MethodFor(c.antialias, c.alpha, c.width, c.height);
        EXPECT_EQ(method.factor, c.factor) << c.antialias << " " << c.width << "x" << c.height;
        // PNG or, where the build has libtiff, TIFF for an anti-aliased page without alpha.
        EXPECT_EQ(method.png || method.tiff, c.png)
            << c.antialias << " " << c.width << "x" << c.height;
        EXPECT_FALSE(method.tiff && (c.alpha || method.factor == 1)) << c.antialias;
        EXPECT_FALSE(method.tiff && method.png);
    }
}

} // namespace
} // namespace Pixmora::Kernel::Testing
