// The description of a load draws a page whose first pass would run, watched for what it paints,
// and the load takes that picture: one renderer a page, not a pass and then a render. The pixels
// and the sizes are those of the pass and the render run apart.

#include "RenderFixture.h"

#include "host/CallOptions.h"
#include "kernel/KernelSettings.h"
#include "siblings/pdf/render/RendererProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

namespace Pixmora::Kernel::Testing {
namespace {

constexpr const char* kHeader =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 30 20\n%%EndComments\n";

// 6 x 4 RGB samples through a procedure the native reader declines (for its usertime).
std::string Image(const char* placed) {
    std::string hex;
    char byte[8];
    for (int i = 0; i < 24; ++i) {
        std::snprintf(byte, sizeof byte, "%02x%02x%02x", i * 10, 255 - i * 10, (i * 37) % 256);
        hex += byte;
    }
    return std::string("gsave ") + placed + " usertime pop 6 4 8 [6 0 0 -4 0 4] {<" + hex +
           ">} false 3 colorimage grestore\n";
}

struct PageCase {
    const char* what;
    std::string program;
    bool ownSize;           // one image: drawn at its own resolution
    uint32_t antialias = 0; // the settings' when not 0
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.what;
}

const std::string kStroke = "1 0 0 setrgbcolor 2 setlinewidth 0 0 moveto 30 20 lineto stroke\n";
const std::string kText =
    "/Helvetica findfont 10 scalefont setfont 0 0 1 setrgbcolor 2 5 moveto (Tk) show\n";

const PageCase kPages[] = {
    {"one image", Image("30 20 scale"), true},
    {"an image, then a stroke", Image("30 20 scale") + kStroke, false},
    {"a stroke, then an image", kStroke + Image("15 10 scale"), false},
    {"text and an image", kText + Image("10 10 translate 15 10 scale"), false},
    {"two images", Image("15 10 scale") + Image("15 10 translate 15 10 scale"), false},
    {"text with images in a Type 3 font",
     "/F 8 dict def F begin /FontType 3 def /FontMatrix [0.1 0 0 0.1 0 0] def "
     "/FontBBox [0 0 10 10] def /Encoding 256 array def 0 1 255 {Encoding exch /g put} for "
     "/BuildChar { pop 10 0 0 0 10 10 setcachedevice 10 10 scale 1 1 1 [1 0 0 -1 0 1] {<00>} "
     "image } def end /T F definefont pop /T findfont 10 scalefont setfont 2 5 moveto (ab) show\n" +
         Image("20 0 translate 10 10 scale"),
     false},
    {"a page that ends in an error after its drawing", kStroke + "nosuchoperator\n", false},
    // What the page prints goes where the report goes, beside a picture (a PPM file without
    // anti-aliasing) of a few KiB.
    {"a page that prints more than its picture holds",
     "1 1 1000 { pop (0123456789) print } for\n" + kStroke, false, 1},
    {"an image after more lines than its picture holds",
     "1 1 1000 { pop (0123456789\\n) print } for\n" + Image("30 20 scale"), true, 1},
    {"a page that prints more than a pass may",
     "1 1 20000 { pop (0123456789) print } for\n" + Image("30 20 scale"), false},
};

class WatchedDrawingTest : public PostScriptRenderTest,
                           public ::testing::WithParamInterface<PageCase> {
protected:
    void SetUp() override {
        PostScriptRenderTest::SetUp();
        KernelSettings::ClearRenderDpi();
        // Through the renderer process where there is one, not a gs process started meanwhile.
        Codecs::Siblings::RendererProcess::Shared().Ready();
    }

    struct Read {
        int32_t described = 0;
        int32_t load = 0;
        int32_t width = 0;
        int32_t height = 0;
        BitmapHandle bitmap;
    };

    // Describes and loads the page through the codec, with or without the call saying that the
    // description is a load's.
    void DescribeAndLoad(const std::string& program, bool loadFollows, Read& read) {
        CallOptions options;
        options.LoadFollows = loadFollows;
        const CallScope call(options);
        files_.Put("picture.eps", Text(std::string(kHeader) + program + "showpage\n"));
        Codecs::StreamGuard stream(redirects_,
                                   redirects_.Open("picture.eps", Codecs::OPEN_MODE_OPEN,
                                                   Codecs::ACCESS_READ, Codecs::SHARE_READ));
        FILEINFO info;
        read.described = InfoOf(codec_, redirects_, stream.Get(), info);
        read.width = info.Width;
        read.height = info.Height;
        read.load = LoadOf(codec_, redirects_, "picture.eps", read.bitmap, info);
    }
};

TEST_P(WatchedDrawingTest, TheLoadsDescriptionDrawsTheSamePicture) {
    const PageCase& c = GetParam();
    if (c.antialias != 0) {
        KernelSettings::SetRenderAntialias(c.antialias);
    }
    // Each way on its own copy of the bytes (a trailing comment), so that neither finds what the
    // other remembered.
    Read apart;
    DescribeAndLoad(c.program + "% apart\n", false, apart);
    Read watched;
    DescribeAndLoad(c.program + "% watched\n", true, watched);
    ASSERT_EQ(watched.described, apart.described);
    ASSERT_EQ(watched.load, apart.load);
    EXPECT_EQ(watched.width, apart.width);
    EXPECT_EQ(watched.height, apart.height);
    // The image's own resolution (6 x 4 samples in 30 x 20 points), else the kernel's 72 dpi.
    EXPECT_EQ(apart.width, c.ownSize ? 6 : 30);
    if (apart.load != RESULT_SUCCESS) {
        return;
    }
    ASSERT_EQ(watched.bitmap.Width, apart.bitmap.Width);
    ASSERT_EQ(watched.bitmap.Height, apart.bitmap.Height);
    int differ = 0;
    for (int32_t y = 0; y < apart.bitmap.Height; ++y) {
        for (int32_t x = 0; x < apart.bitmap.Width; ++x) {
            differ += Pixel(watched.bitmap, x, y) != Pixel(apart.bitmap, x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differ, 0);
}

INSTANTIATE_TEST_SUITE_P(Pages, WatchedDrawingTest, ::testing::ValuesIn(kPages));

class WatchedStartsTest : public FakeRendererTest {
protected:
    // Writes a 30 x 20 white page wherever -sOutputFile= says, and logs what it was started as.
    void SetUp() override {
        FakeRendererTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        UseRenderer("k=render; o=\nfor a; do case $a in -sOutputFile=*) o=\"${a#-sOutputFile=}\";;"
                    " -dNODISPLAY) k=pass;; *PxmOpen*) k=watch;; esac; done\n"
                    "echo $k >> '" +
                    log_ +
                    "'\n[ -n \"$o\" ] && { printf 'P6\\n30 20\\n255\\n'; i=0; while [ $i -lt 600 ];"
                    " do printf '\\377\\377\\377'; i=$((i+1)); done; } > \"$o\"\nexit 0\n");
        KernelSettings::SetRenderAntialias(1); // a PPM page, as the stand-in writes
    }

    std::string Log() {
        const std::vector<uint8_t> bytes = ReadBytes(log_);
        return std::string(bytes.begin(), bytes.end());
    }

    int32_t Describe(FILEINFO& info) {
        Codecs::StreamGuard stream(redirects_,
                                   redirects_.Open("picture.eps", Codecs::OPEN_MODE_OPEN,
                                                   Codecs::ACCESS_READ, Codecs::SHARE_READ));
        return InfoOf(codec_, redirects_, stream.Get(), info);
    }

    std::string log_ = scratch_.File("started");
};

TEST_F(WatchedStartsTest, ALoadStartsOneRendererAndADescriptionAlonePassesOnly) {
    const struct {
        const char* what;
        std::string program;
        const char* load;     // what a load starts
        const char* describe; // what describing other bytes alone starts
    } cases[] = {
        {"a stroke the program reader does not reach", "usertime pop " + kStroke, "watch\n",
         "pass\n"},
        {"a stroke the program reader sees: no pass is needed", kStroke, "render\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(log_.c_str());
        const std::string page = std::string(kHeader) + c.program + Image("30 20 scale");
        files_.Put("picture.eps", Text(page));
        {
            CallOptions options;
            options.LoadFollows = true;
            const CallScope call(options);
            FILEINFO info;
            ASSERT_EQ(Describe(info), RESULT_SUCCESS);
            BitmapHandle bitmap;
            ASSERT_EQ(LoadOf(codec_, redirects_, "picture.eps", bitmap, info), RESULT_SUCCESS);
            EXPECT_EQ(bitmap.Width, 30);
            EXPECT_EQ(Log(), c.load);
        }
        ::unlink(log_.c_str());
        files_.Put("picture.eps", Text(page + "%\n"));
        FILEINFO info;
        ASSERT_EQ(Describe(info), RESULT_SUCCESS);
        EXPECT_EQ(Log(), c.describe);
    }
}

} // namespace
} // namespace Pixmora::Kernel::Testing
