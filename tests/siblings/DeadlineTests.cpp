// One deadline for each file: describing and loading a page, its first pass included, share the
// call's time. A stand-in renderer counts what is started: a first pass that never ends (a page
// that paints one image through a procedure of its own, then loops) and a render.

#include "RenderFixture.h"

#include "host/CallOptions.h"
#include "kernel/Api.h"
#include "kernel/CallScope.h"

#include <gtest/gtest.h>

namespace Pixmora::Kernel::Testing {
namespace {

// The native reader declines the procedure, so only a first pass could tell the image's size.
constexpr const char* kLoopingPage =
    "%!PS-Adobe-3.0 EPSF-3.0\n"
    "%%BoundingBox: 0 0 20 10\n"
    "%%EndComments\n"
    "/paint { 20 10 scale 4 2 8 [4 0 0 -2 0 2] {<00ff00ff>} image } "
    "def\n"
    "paint\n"
    "{ } loop\n"
    "showpage\n";

class DeadlineTest : public FakeRendererTest {
protected:
    void SetUp() override {
        FakeRendererTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // A pass spins until it is killed, and so does a render watched as a pass; a render fails
        // at once. Shell builtins only.
        UseRenderer("case \" $* \" in *\" -dNODISPLAY \"*) echo pass >> '" + log_ +
                    "'; while :; do :; done;; *PxmOpen*) echo watch >> '" + log_ +
                    "'; while :; do :; done;; esac\necho render >> '" + log_ + "'\nexit 1\n");
        files_.Put("loop.eps", Text(kLoopingPage));
    }

    size_t Count(const std::string& what) {
        const std::vector<uint8_t> bytes = ReadBytes(log_);
        const std::string text(bytes.begin(), bytes.end());
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    }

    // The codec's describe, as the kernel asks it.
    int32_t Describe(FILEINFO& info) {
        Codecs::StreamGuard stream(redirects_,
                                   redirects_.Open("loop.eps", Codecs::OPEN_MODE_OPEN,
                                                   Codecs::ACCESS_READ, Codecs::SHARE_READ));
        return InfoOf(codec_, redirects_, stream.Get(), info);
    }

    static CallOptions OneSecond() {
        CallOptions options;
        options.RenderTimeLimitSeconds = 1;
        return ForCallStartingNow(options);
    }

    std::string log_ = scratch_.File("started");
};

TEST_F(DeadlineTest, DescribeAndLoadRunOnePassAndNoRenderOnceTheTimeIsSpent) {
    const CallScope call(OneSecond());
    FILEINFO info;
    ASSERT_EQ(Describe(info), RESULT_SUCCESS);
    // The kernel's size: the pass did not answer.
    EXPECT_EQ(info.Width, 20);
    EXPECT_EQ(info.Height, 10);
    BitmapHandle bitmap;
    EXPECT_EQ(LoadOf(codec_, redirects_, "loop.eps", bitmap, info), RESULT_TIMEOUT);
    EXPECT_EQ(Count("pass"), 1u) << "each step ran a pass of its own";
    EXPECT_EQ(Count("render"), 0u) << "a render started with no time left";
    EXPECT_FALSE(bitmap.Flags.Allocated);
}

TEST_F(DeadlineTest, ThroughTheKernelsApiTheFileTakesOneDeadline) {
    FileOptions options;
    options.Codec = "PDF";
    options.Render.RenderTimeLimitSeconds = 1;
    BitmapHandle bitmap;
    FILEINFO info;
    EXPECT_EQ(Pxm_LoadFile(redirects_, "loop.eps", bitmap, info, options), RESULT_TIMEOUT);
    // The load's description draws the page once, watched as a pass would watch it.
    EXPECT_EQ(Count("watch"), 1u);
    EXPECT_EQ(Count("pass"), 0u);
    EXPECT_EQ(Count("render"), 0u);
    // Describing alone runs the pass under the same bound, and renders nothing.
    EXPECT_EQ(Pxm_FileInfo(redirects_, "loop.eps", info, options), RESULT_SUCCESS);
    EXPECT_EQ(Count("pass"), 1u) << "a pass that ran out of time is tried again by a new call";
    EXPECT_EQ(Count("watch"), 1u);
    EXPECT_EQ(Count("render"), 0u);
}

TEST_F(DeadlineTest, WithoutADeadlineEachStepHasItsOwnLimit) {
    // A codec called outside the kernel's API: as before, each pass gets the whole limit.
    KernelSettings::SetRenderTimeLimitSeconds(0.5);
    FILEINFO info;
    ASSERT_EQ(Describe(info), RESULT_SUCCESS);
    BitmapHandle bitmap;
    EXPECT_EQ(LoadOf(codec_, redirects_, "loop.eps", bitmap, info), RESULT_RENDERER);
    EXPECT_EQ(Count("pass"), 2u);
    EXPECT_EQ(Count("render"), 1u);
}

} // namespace
} // namespace Pixmora::Kernel::Testing
