// Why the "PDF" codec's own reader left a page to the renderer reaches the caller through the
// kernel's description (FILEINFO::NativeDecline), from the module the kernel loaded: set for a
// page with text, empty for a page it read itself and for the EPS codec's own raster files.

#include "SiblingTestSupport.h"

#include "kernel/Api.h"
#include "tests/support/RasterEps.h"

#include <gtest/gtest.h>

namespace Pixmora::Kernel::Testing {
namespace {

const std::string kHead = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 2\n%%EndComments\n";

struct DeclineCase {
    const char* what;
    std::string text;
    const char* codec;
    const char* decline;
};

void PrintTo(const DeclineCase& c, std::ostream* os) {
    *os << c.what;
}

const DeclineCase kCases[] = {
    {"text", kHead + "/Helvetica findfont 12 scalefont setfont 0 0 moveto (x) show showpage\n",
     "PDF", "operator 'show' paints text"},
    {"one image the codec reads itself",
     kHead + "4 2 scale 4 2 8 [4 0 0 -2 0 2] currentfile /ASCIIHexDecode filter image\n"
             "0011223344556677>\nshowpage\n",
     "PDF", ""},
    {"the EPS codec's own raster file", Pixmora::Tests::TwoByTwoEps(), "EPS", ""},
};

class NativeDeclineTest : public ::testing::TestWithParam<DeclineCase> {};

TEST_P(NativeDeclineTest, TheDescriptionSaysWhyTheRendererIsNeeded) {
    const DeclineCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "page.eps";
    WriteBytes(path, Text(c.text));
    FileOptions options;
    options.Render.RenderPostScript = false; // what is described must not need the renderer
    FILEINFO info;
    std::string used;
    ASSERT_EQ(Pxm_FileInfo(path, info, options, &used), RESULT_SUCCESS);
    EXPECT_EQ(used, c.codec);
    EXPECT_EQ(info.NativeDecline, c.decline);

    // A load with rendering off fails for the declined page, and says why as well.
    BitmapHandle bitmap;
    FILEINFO loaded;
    const int32_t r = Pxm_LoadFile(path, bitmap, loaded, options, &used);
    EXPECT_EQ(r, *c.decline != '\0' ? RESULT_RENDERER_DISABLED : RESULT_SUCCESS);
    EXPECT_EQ(loaded.NativeDecline, c.decline);
}

INSTANTIATE_TEST_SUITE_P(Pages, NativeDeclineTest, ::testing::ValuesIn(kCases));

} // namespace
} // namespace Pixmora::Kernel::Testing
