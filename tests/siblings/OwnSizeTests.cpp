// A page whose only painting is one image the native reader declines is rendered at the image's
// own resolution, one sample one pixel, exactly as gs draws it there; any other painting, a
// resolution the application set, a fit or a scale keep the kernel's way.

#include "RenderFixture.h"

#include "kernel/KernelSettings.h"
#include "siblings/pdf/ImagePlacement.h"
#include "siblings/pdf/render/RenderOutcome.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace Pixmora::Kernel::Testing {
namespace {

using Codecs::Siblings::ImagePlacement;
using Codecs::Siblings::OwnSizePage;
using Codecs::Siblings::PageGeometry;
using Codecs::Siblings::ParsePlacement;
using Codecs::Siblings::PostScriptFacts;

// The rest of a report line after the operator and size: image, current and default matrix.
constexpr const char* kUpright = "50 0 0 -25 0 25 12.0 0.0 0.0 -6.0 0.0 842.0 1.0 0.0 0.0 -1.0 "
                                 "0.0 842.0";

struct ReportCase {
    const char* what;
    std::string output;
    bool single;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.what;
}

const ReportCase kReports[] = {
    {"one image", std::string("PXMt0k colorimage 50 25 ") + kUpright + "\nPXMt0k end\n", true},
    {"the program's own output around it",
     std::string("hello\nPXMt0k image 50 25 ") + kUpright + "\nPXMx\n", true},
    {"a second image", std::string("PXMt0k image 50 25 ") + kUpright + "\nPXMt0k paint\n", false},
    {"other painting first", "PXMt0k paint\n", false},
    {"no image", "PXMt0k end\n", false},
    {"no output", "", false},
    {"a number short", "PXMt0k image 50 25 50 0 0 -25 0 25 12 0 0 -6 0 842 1 0 0 -1 0\n", false},
    {"a word for a number", std::string("PXMt0k image 50 x ") + kUpright + "\n", false},
    {"a fraction of a sample", std::string("PXMt0k image 50.5 25 ") + kUpright + "\n", false},
    {"no samples", std::string("PXMt0k image 0 25 ") + kUpright + "\n", false},
    {"an image matrix without inverse",
     "PXMt0k image 50 25 0 0 0 0 0 25 12 0 0 -6 0 842 1 0 0 -1 0 842\n", false},
    {"an unknown operator", std::string("PXMt0k fill 50 25 ") + kUpright + "\n", false},
    {"a forged report without the token, before the real one",
     std::string("PXM image 9 9 ") + kUpright + "\nPXMt0k image 50 25 " + kUpright + "\n", true},
    {"forged reports only",
     std::string("PXM image 50 25 ") + kUpright + "\nPXMx0k image 50 25 " + kUpright + "\n", false},
    {"a forged end before a second image",
     std::string("PXMt0k image 50 25 ") + kUpright + "\nPXM end\nPXMt0k paint\n", false},
};

class PlacementReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(PlacementReportTest, TakesExactlyOneImageAndNothingElse) {
    const ReportCase& c = GetParam();
    ImagePlacement placement;
    ASSERT_EQ(ParsePlacement(c.output, "t0k", placement), c.single);
    if (c.single) {
        EXPECT_EQ(placement.width, 50u);
        EXPECT_EQ(placement.height, 25u);
        // A sample is 12/50 points across and 6/25 down: 300 dpi.
        EXPECT_NEAR(placement.toPage.a, 0.24, 1e-9);
        EXPECT_NEAR(placement.toPage.d, -0.24, 1e-9);
        EXPECT_NEAR(placement.toPage.f, 6.0, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Reports, PlacementReportTest, ::testing::ValuesIn(kReports));

struct PlaceCase {
    const char* what;
    Codecs::Siblings::Program::Matrix toPage;
    double box[4];
    bool own;
    uint32_t width;
    uint32_t height;
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.what;
}

// A 50 x 25 image.
const PlaceCase kPlaces[] = {
    {"the box is the image", {0.24, 0, 0, -0.24, 0, 6}, {0, 0, 12, 6}, true, 50, 25},
    {"a box within a pixel of it", {0.24, 0, 0, -0.24, 0, 6}, {0, 0, 12.1, 6.1}, true, 50, 25},
    {"a larger box at the image's resolution",
     {0.24, 0, 0, -0.24, 0, 6},
     {0, 0, 24, 12},
     true,
     100,
     50},
    {"a quarter turn", {0, 0.24, 0.24, 0, 0, 0}, {0, 0, 6, 12}, true, 25, 50},
    {"samples taller than wide: the finer side",
     {0.24, 0, 0, 0.48, 0, 0},
     {0, 0, 12, 12},
     true,
     50,
     50},
    {"a box cut under a point short of the image: the image's extent",
     {0.24, 0, 0, -0.24, 0, 6},
     {0, 0, 11.6, 5.6},
     true,
     50,
     25},
    {"a box a point and more short: the box",
     {0.24, 0, 0, -0.24, 0, 6},
     {0, 0, 10.8, 6},
     true,
     45,
     25},
    {"a box a pixel short of the image: the image's extent",
     {0.24, 0, 0, -0.24, 0, 6},
     {0, 0, 11.9, 5.9},
     true,
     50,
     25},
    {"skewed", {0.24, 0.1, 0, 0.24, 0, 0}, {0, 0, 12, 12}, false, 0, 0},
    {"past any real resolution", {1e-6, 0, 0, 1e-6, 0, 0}, {0, 0, 1, 1}, false, 0, 0},
    {"samples too large to be a pixel", {1e300, 0, 0, 1e300, 0, 0}, {0, 0, 1, 1}, false, 0, 0},
};

class OwnSizePageTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(OwnSizePageTest, PutsOneSampleOnOnePixel) {
    const PlaceCase& c = GetParam();
    ImagePlacement placement;
    placement.width = 50;
    placement.height = 25;
    placement.toPage = c.toPage;
    PostScriptFacts facts;
    facts.hasBox = true;
    facts.llx = c.box[0];
    facts.lly = c.box[1];
    facts.urx = c.box[2];
    facts.ury = c.box[3];
    PageGeometry page;
    ASSERT_EQ(OwnSizePage(placement, facts, page), c.own);
    if (c.own) {
        EXPECT_EQ(page.width, c.width);
        EXPECT_EQ(page.height, c.height);
    }
}

INSTANTIATE_TEST_SUITE_P(Placements, OwnSizePageTest, ::testing::ValuesIn(kPlaces));

// A 50 x 25 RGB image at 300 dpi through a procedure of the file's own, which the native reader
// declines for the `usertime` in it; `after` is painted after it.
std::string ThroughProcedure(bool turned, const std::string& after) {
    std::string hex;
    char byte[8];
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 50; ++x) {
            std::snprintf(byte, sizeof byte, "%02x%02x%02x", x * 5, y * 10, (x * y) % 256);
            hex += byte;
            if (hex.size() % 73 == 72) {
                hex += '\n';
            }
        }
    }
    return std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 ") +
           (turned ? "6 12" : "12 6") +
           "\n%%EndComments\n/picstr 150 string def\n"
           "/Place { usertime pop gsave exch translate exec grestore } bind def\n{ " +
           (turned ? "6 0 translate 90 rotate " : "") +
           "12 6 scale 50 25 8 [50 0 0 -25 0 25] { currentfile picstr readhexstring pop } false "
           "3 colorimage } 0 0 Place\n" +
           hex + "\n" + after + "showpage\n";
}

class OwnSizeRenderTest : public PostScriptRenderTest {
protected:
    void SetUp() override {
        PostScriptRenderTest::SetUp();
        KernelSettings::ClearRenderDpi(); // the guard puts back whatever was before
    }

    struct Result {
        int32_t describedWidth = 0;
        int32_t describedHeight = 0;
        BitmapHandle bitmap;
    };

    // Describes and loads the file `path` through the codec, by the renderer or natively.
    void Run(const std::string& path, Result& result, bool rendered = true) {
        const std::vector<uint8_t> bytes = ReadBytes(path);
        WindowedFile file(bytes, 0);
        FILEINFO info;
        ASSERT_EQ(InfoOf(codec_, file.Redirects(), file.Stream(), info), RESULT_SUCCESS);
        result.describedWidth = info.Width;
        result.describedHeight = info.Height;
        ASSERT_EQ(Load(bytes, result.bitmap), RESULT_SUCCESS);
        EXPECT_EQ(Codecs::Siblings::LastRenderOutcome().started, rendered)
            << (rendered ? "not the renderer's page" : "not the native path's page");
    }

    // The bitmap is gs's own drawing of the file at `dpi`, pixel for pixel; gs's page, cropped
    // to the file's box, may lack the bitmap's top `cutRows` rows.
    void ExpectGsAt(const std::string& path, double dpi, const BitmapHandle& bitmap,
                    int32_t cutRows = 0) {
        const RgbaImage reference = GsReference(path, "-sDEVICE=png16m -r" + std::to_string(dpi));
        ASSERT_EQ(bitmap.Width, reference.width);
        ASSERT_EQ(bitmap.Height, reference.height + cutRows);
        int mismatches = 0;
        for (int32_t y = 0; y < reference.height; ++y) {
            for (int32_t x = 0; x < reference.width; ++x) {
                const auto p = Pixel(bitmap, x, y + cutRows);
                const auto r = reference.At(x, y);
                mismatches += (p[0] != r[0] || p[1] != r[1] || p[2] != r[2]) ? 1 : 0;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }

    std::string Put(const char* name, const std::string& text) {
        const std::string path = scratch_.File(name);
        WriteBytes(path, Text(text));
        return path;
    }
};

// As written, the native path reads ImageMagick's packets; a variant of its procedures it does
// not know goes to the renderer. Either way the picture is gs's at the image's own resolution.
TEST_F(OwnSizeRenderTest, ImageMagicksEpsfComesOutAtItsOwnSize) {
    if (!HaveTool("convert")) {
        GTEST_SKIP() << "convert (Debian: imagemagick) is not installed";
    }
    // Placed at 300 dpi: 100 x 75 samples in a box of 24 x 18 points (24 x 18 pixels at 72 dpi);
    // 101 x 77 samples are 24.24 x 18.48 points, which ImageMagick's box cuts to 24.24 x 18, two
    // rows short at 300 dpi: the picture still comes out whole.
    const struct {
        int32_t width;
        int32_t height;
        int32_t cutRows;
    } sizes[] = {{100, 75, 0}, {101, 77, 2}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.width);
        std::string ppm =
            "P6\n" + std::to_string(size.width) + " " + std::to_string(size.height) + "\n255\n";
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                ppm += static_cast<char>(x * 2);
                ppm += static_cast<char>(y * 3);
                ppm += static_cast<char>((x + y) % 7 * 30);
            }
        }
        const std::string input = Put("in.ppm", ppm);
        const std::string eps = scratch_.File("picture.eps");
        ASSERT_TRUE(RunTool("convert " + Quote(input) + " -density 300 " + Quote("epsf:" + eps)));
        for (const bool variant : {false, true}) {
            SCOPED_TRACE(variant ? "a variant" : "as written");
            if (variant) {
                const std::vector<uint8_t> bytes = ReadBytes(eps);
                std::string text(bytes.begin(), bytes.end());
                const std::string known = "compression 0 eq";
                const size_t at = text.find(known);
                ASSERT_NE(at, std::string::npos);
                text.insert(at + known.size(), " usertime pop");
                WriteBytes(eps, Text(text));
            }
            Result result;
            // The box cuts the second picture by less than a point: the native path still reads
            // it at the image's own extent.
            Run(eps, result, variant);
            EXPECT_EQ(result.describedWidth, size.width);
            EXPECT_EQ(result.describedHeight, size.height);
            ExpectGsAt(eps, 300, result.bitmap, size.cutRows);
        }
    }
}

TEST_F(OwnSizeRenderTest, AnImageThroughAProcedureComesOutAtItsOwnSizeUprightOrTurned) {
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "upright");
        const std::string eps = Put("picture.eps", ThroughProcedure(turned, ""));
        Result result;
        Run(eps, result);
        EXPECT_EQ(result.describedWidth, turned ? 25 : 50);
        EXPECT_EQ(result.describedHeight, turned ? 50 : 25);
        ExpectGsAt(eps, 300, result.bitmap);
    }
}

struct KeptCase {
    const char* what;
    bool stroke;
    double dpi;   // set by the application when not 0
    double scale; // when not 0
    uint32_t fit; // a fit into fit x fit when not 0
    int32_t width;
    int32_t height;
};

void PrintTo(const KeptCase& c, std::ostream* os) {
    *os << c.what;
}

const KeptCase kKept[] = {
    {"an image and a stroke: the kernel's 72 dpi", true, 0, 0, 0, 12, 6},
    {"a resolution set, even the default", false, 72, 0, 0, 12, 6},
    {"a resolution set", false, 144, 0, 0, 24, 12},
    {"a scale", false, 0, 2, 0, 24, 12},
    {"a fit", false, 0, 0, 36, 36, 18},
};

class OwnSizeKeptTest : public OwnSizeRenderTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(OwnSizeKeptTest, KeepsTheKernelsWay) {
    const KeptCase& c = GetParam();
    if (c.dpi > 0) {
        KernelSettings::SetRenderDpi(c.dpi);
    }
    if (c.scale > 0) {
        KernelSettings::SetRenderScale(c.scale);
    }
    if (c.fit > 0) {
        KernelSettings::SetRenderFit(c.fit, c.fit);
    }
    const std::string eps = Put(
        "picture.eps", ThroughProcedure(false, c.stroke ? "0 0 moveto 12 6 lineto stroke\n" : ""));
    Result result;
    Run(eps, result);
    EXPECT_EQ(result.describedWidth, c.width);
    EXPECT_EQ(result.describedHeight, c.height);
    EXPECT_EQ(result.bitmap.Width, c.width);
    EXPECT_EQ(result.bitmap.Height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Settings, OwnSizeKeptTest, ::testing::ValuesIn(kKept));

// One sample scaled to `size` points in a 100-point box, through a procedure the native reader
// declines.
std::string TinyImage(double size) {
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n%%EndComments\n"
           "usertime pop " +
           std::to_string(size) + " dup scale 1 1 8 [1 0 0 -1 0 1] { <80> } image\nshowpage\n";
}

TEST_F(OwnSizeRenderTest, AResolutionTheFileChoosesIsBounded) {
    const ScopedSetting<double> dpi{KernelSettings::PictureMaxDpi,
                                    KernelSettings::SetPictureMaxDpi};
    const ScopedSetting<uint64_t> pixels{KernelSettings::PictureMaxPixels,
                                         KernelSettings::SetPictureMaxPixels};
    const std::string path = Put("tiny.eps", TinyImage(0.0062));
    // Its own resolution would be 11,613 dpi, a 16,129 pixels square picture: 1200 dpi at most.
    Result bounded;
    Run(path, bounded);
    EXPECT_NEAR(bounded.describedWidth, 1667, 1);
    EXPECT_EQ(bounded.describedWidth, bounded.bitmap.Width);
    // And a budget of pixels lowers it further; describe and load agree.
    KernelSettings::SetPictureMaxPixels(250000);
    Result budget;
    Run(Put("tiny2.eps", TinyImage(0.0063)), budget);
    EXPECT_LE(int64_t{budget.describedWidth} * budget.describedHeight, 250000);
    EXPECT_GT(budget.describedWidth, 400);
    EXPECT_EQ(budget.bitmap.Width, budget.describedWidth);
}

TEST_F(OwnSizeRenderTest, AReportLineThePageForgesIsIgnored) {
    // The page prints what the pass's report of a 1 x 1 image at 7200 dpi would look like, and
    // paints with fill, which the pass must see: the kernel's 72 dpi.
    const std::string forged =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 20\n%%EndComments\n"
        "(PXM image 1 1 1 0 0 -1 0 1 0.01 0 0 -0.01 0 792 1 0 0 -1 0 792\nPXM end\n) print flush\n"
        "0 0 10 10 rectfill 10 10 scale 1 1 8 [1 0 0 -1 0 1] { <80> } image showpage\n";
    Result result;
    Run(Put("forged.eps", forged), result);
    EXPECT_EQ(result.describedWidth, 40);
    EXPECT_EQ(result.describedHeight, 20);
}

} // namespace
} // namespace Pixmora::Kernel::Testing
