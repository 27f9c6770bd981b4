// Two threads describe and load the same vector page at once, each with options of its own
// (72 dpi on white, 144 dpi with alpha): each gets its own size and depth, and the process-wide
// settings stay as they were. Meant for ThreadSanitizer too; the codec directory is the built one.

#include "host/Bitmap.h"
#include "host/FileInfo.h"
#include "host/Results.h"
#include "kernel/Api.h"
#include "kernel/KernelSettings.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <latch>
#include <string>
#include <thread>

namespace Pixmora::Tests {
namespace {

using namespace Kernel;

constexpr int ROUNDS = 20;

constexpr const char* kPage = "%!PS-Adobe-3.0 EPSF-3.0\n"
                              "%%BoundingBox: 0 0 100 50\n"
                              "newpath 0 0 moveto 100 50 lineto 4 setlinewidth stroke\n"
                              "showpage\n";

struct Expected {
    double dpi;
    bool alpha;
    int32_t width;
    int32_t height;
    int32_t bits;
};

bool HaveGhostscript() {
    return std::system("gs --version >/dev/null 2>&1") == 0;
}

class CallOptionsThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(directory_.Ok());
        directory_.Write("page.eps", std::string(kPage));
    }

    // Describes the page ROUNDS times, then (with gs) loads it, all with `expected`'s options.
    void Run(const Expected& expected, bool load, std::latch& start, std::atomic<int>& failures) {
        FileOptions options;
        options.Render.RenderDpi = expected.dpi;
        options.Render.RenderAlpha = expected.alpha;
        start.arrive_and_wait();
        for (int round = 0; round < ROUNDS; ++round) {
            FILEINFO info;
            std::string used;
            if (Pxm_FileInfo(directory_.File("page.eps"), info, options, &used) != RESULT_SUCCESS ||
                used != "PDF" || info.Width != expected.width || info.Height != expected.height ||
                info.BitsPerPixel != expected.bits) {
                ++failures;
            }
        }
        if (!load) {
            return;
        }
        BitmapHandle bitmap;
        FILEINFO info;
        if (Pxm_LoadFile(directory_.File("page.eps"), bitmap, info, options) != RESULT_SUCCESS ||
            bitmap.Width != expected.width || bitmap.Height != expected.height ||
            bitmap.BitsPerPixel != expected.bits) {
            ++failures;
        }
    }

    TempDir directory_;
};

TEST_F(CallOptionsThreadTest, TwoThreadsLoadTheSamePageEachAtItsOwnResolution) {
    const bool load = HaveGhostscript();
    const double dpiBefore = KernelSettings::RenderDpi();
    const bool dpiSetBefore = KernelSettings::RenderDpiSet();
    std::atomic<int> failures72{0};
    std::atomic<int> failures144{0};
    std::latch start(2);
    std::thread at72([&] { Run({72, false, 100, 50, 24}, load, start, failures72); });
    std::thread at144([&] { Run({144, true, 200, 100, 32}, load, start, failures144); });
    at72.join();
    at144.join();
    EXPECT_EQ(failures72.load(), 0);
    EXPECT_EQ(failures144.load(), 0);
    EXPECT_EQ(KernelSettings::RenderDpi(), dpiBefore);
    EXPECT_EQ(KernelSettings::RenderDpiSet(), dpiSetBefore);
    EXPECT_FALSE(KernelSettings::RenderAlpha());
    if (!load) {
        GTEST_SKIP() << "described only: gs (Debian: ghostscript) is not installed";
    }
}

} // namespace
} // namespace Pixmora::Tests
