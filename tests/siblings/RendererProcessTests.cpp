// The renderer process (siblings/pdf/renderer/, the interpreter initialised once and forked for
// every page): its pictures are the exec path's, no page sees what another did, a renderer that
// dies is started again and the page that saw it die fails at once, and a page stopped by a
// limit says which. Skipped where the build has no renderer process (no libgs) or no gs.

#include "RenderFixture.h"

#include "siblings/pdf/render/RenderOutcome.h"
#include "siblings/pdf/render/RendererProcess.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace Pixmora::Kernel::Testing {
namespace {

using Codecs::Siblings::LastRenderOutcome;
using Codecs::Siblings::RendererProcess;
using RenderTestOptions::Options;

std::string Eps(const std::string& box, const std::string& body) {
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: " + box + "\n" + body + "\n";
}

// An ordinary page: fills, strokes, text in two fonts, colours of the three spaces.
const std::string kOrdinary = Eps(
    "0 0 120 60", "0.9 0.8 0.2 setrgbcolor 5 5 moveto 60 10 lineto 50 45 lineto closepath fill\n"
                  "0.1 0.7 0.3 0.05 setcmykcolor 70 30 25 0 360 arc fill\n"
                  "0 0 0.6 setrgbcolor 0.4 setlinewidth 2 58 moveto 118 3 lineto stroke\n"
                  "/Helvetica findfont 11 scalefont setfont 0.3 setgray 8 30 moveto (Pix) show\n"
                  "/Times-Roman findfont 9 scalefont setfont 60 8 moveto (page) show\nshowpage");

std::vector<uint8_t> Pixels(const BitmapHandle& bitmap) {
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < bitmap.Height; ++y) {
        for (int32_t x = 0; x < bitmap.Width; ++x) {
            const auto p = Pixel(bitmap, x, y);
            pixels.insert(pixels.end(), p.begin(), p.end());
        }
    }
    return pixels;
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                       "/children");
    std::vector<pid_t> children;
    for (pid_t child = 0; list >> child;) {
        children.push_back(child);
    }
    return children;
}

// Whether a page child runs below the renderer (its children and theirs): a page makes a session
// of its own, the renderer's warmed copy does not.
bool PageRunning(pid_t renderer) {
    std::vector<pid_t> tree = ChildrenOf(renderer);
    for (const pid_t child : ChildrenOf(renderer)) {
        const std::vector<pid_t> below = ChildrenOf(child);
        tree.insert(tree.end(), below.begin(), below.end());
    }
    for (const pid_t pid : tree) {
        if (::getsid(pid) == pid) {
            return true;
        }
    }
    return false;
}

class RendererProcessTest : public PostScriptRenderTest {
protected:
    void SetUp() override {
        PostScriptRenderTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (!RendererProcess::Shared().Ready()) {
            GTEST_SKIP() << "no renderer process: " << RendererProcess::Shared().Describe()
                         << " (Debian: libgs-dev at build time)";
        }
    }

    // The page through the renderer process, which must be the one that drew it.
    std::vector<uint8_t> Render(const std::string& eps, int32_t expected = RESULT_SUCCESS) {
        BitmapHandle bitmap;
        EXPECT_EQ(Load(Text(eps), bitmap), expected) << LastRenderOutcome().Ending();
        EXPECT_TRUE(LastRenderOutcome().zygote);
        return Pixels(bitmap);
    }

    // Renders `eps` until a page comes from the warmed interpreter (the renderer forks a copy that
    // warms itself after its second page and takes the pages once warm); each picture must be
    // `expected` where one is given. False when none came.
    bool RenderUntilWarmed(const std::string& eps, const std::vector<uint8_t>* expected = nullptr) {
        for (int i = 0; i < 200; ++i) {
            const std::vector<uint8_t> pixels = Render(eps);
            if (expected != nullptr) {
                EXPECT_TRUE(pixels == *expected) << "the renderer process drew another page, " << i;
            }
            if (LastRenderOutcome().warmed) {
                return true;
            }
            if (i >= 2) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        return false;
    }

    // The page through a gs process started for it, as where there is no renderer process.
    std::vector<uint8_t> RenderByExec(const std::string& eps) {
        const ScopedEnv program{"PIXMORA_GHOSTSCRIPT", FindGs()};
        BitmapHandle bitmap;
        EXPECT_EQ(Load(Text(eps), bitmap), RESULT_SUCCESS);
        EXPECT_FALSE(LastRenderOutcome().zygote);
        return Pixels(bitmap);
    }

    static std::string FindGs() {
        for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
            const std::string path = std::string(dir) + "/gs";
            if (::access(path.c_str(), X_OK) == 0) {
                return path;
            }
        }
        return "gs";
    }
};

struct PageCase {
    const char* what;
    std::string eps;
    Options options;
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.what;
}

// Pages where the device's state after start-up could show: the screen and stroke adjustment
// chosen for the resolution, fonts, each colour space, pages that call initgraphics or never show
// their page, a second page, a shifted box and every device.
const PageCase kPages[] = {
    {"ordinary page, default anti-aliasing", kOrdinary, {}},
    {"ordinary page, no anti-aliasing", kOrdinary, {.antialias = 1}},
    {"ordinary page, alpha", kOrdinary, {.alpha = true}},
    {"ordinary page, fitted", kOrdinary, {.fitWidth = 333, .fitHeight = 200}},
    {"thin strokes at a low resolution",
     Eps("0 0 50 50", "0.1 setlinewidth 0 1 49 { dup 0 moveto 50 lineto } for stroke showpage"),
     {.antialias = 1}},
    {"a shifted box and initgraphics",
     Eps("100 200 160 240", "initgraphics 1 0 0 setrgbcolor 110 210 30 20 rectfill showpage"),
     {}},
    {"no showpage", Eps("0 0 30 30", "0 0 1 setrgbcolor 5 5 20 20 rectfill"), {}},
    {"two pages: the first",
     Eps("0 0 30 30", "0 0 10 10 rectfill showpage 0 0 30 30 rectfill showpage"),
     {.antialias = 1}},
    {"grey image",
     Eps("0 0 16 16", "16 16 scale 4 4 8 [4 0 0 -4 0 4] "
                      "<00336699ccff336699ccff0033669933> image showpage"),
     {.antialias = 2}},
};

class RendererPixelsTest : public RendererProcessTest,
                           public ::testing::WithParamInterface<PageCase> {};

TEST_P(RendererPixelsTest, AreTheExecPathsPixels) {
    const PageCase& c = GetParam();
    Apply(c.options);
    const std::vector<uint8_t> started = RenderByExec(c.eps);
    ASSERT_FALSE(started.empty());
    // The pages before the warmed copy, beside it and from it.
    EXPECT_TRUE(RenderUntilWarmed(c.eps, &started)) << "no page came from the warmed interpreter";
}

INSTANTIATE_TEST_SUITE_P(Pages, RendererPixelsTest, ::testing::ValuesIn(kPages));

struct MeddlerCase {
    const char* what;
    std::string body;
};

void PrintTo(const MeddlerCase& c, std::ostream* os) {
    *os << c.what;
}

// Programs that change what the interpreter would give the next program, if it were the same
// interpreter: operators redefined where the name lookup finds them first, VM allocation mode
// left global, fonts and resources defined or replaced, the job server left, serverdict written.
const MeddlerCase kMeddlers[] = {
    {"redefines painting in userdict",
     "userdict begin /fill { } def /stroke { } def /show { pop } def end"},
    {"redefines painting in globaldict",
     "true setglobal globaldict /fill { } put globaldict /stroke { } put "
     "globaldict /setrgbcolor { pop pop pop 0 setgray } put false setglobal"},
    {"leaves setglobal true", "true setglobal /x 10 string def"},
    {"replaces Helvetica", "/Helvetica /Courier findfont definefont pop "
                           "true setglobal /Helvetica /Courier findfont definefont pop"},
    {"defines a font and a resource",
     "/Mine /Times-Roman findfont definefont pop /Thing 1 /Category defineresource pop "
     "/Helvetica /Symbol findfont /Font defineresource pop"},
    {"startjob and exitserver",
     "true () startjob pop /fill { } def serverdict begin 0 exitserver /stroke { } def"},
    {"writes serverdict",
     "serverdict /fill { } put serverdict /exitserver { } put statusdict /x 1 put"},
    {"changes the halftone, transfer and user parameters",
     "{ 1 exch sub } settransfer << /MaxFontItem 1 >> setuserparams "
     "<< /Install { 10 10 translate } >> setpagedevice"},
    {"ends with an error", "/fill { } def 1 0 div"},
    {"quits", "userdict /stroke { } put quit"},
};

class IsolationTest : public RendererProcessTest,
                      public ::testing::WithParamInterface<MeddlerCase> {};

TEST_P(IsolationTest, TheNextPageIsAsRenderedAlone) {
    const MeddlerCase& c = GetParam();
    const std::vector<uint8_t> alone = Render(kOrdinary);
    BitmapHandle meddler;
    Load(Text(Eps("0 0 20 20", c.body + "\n0 0 10 10 rectfill showpage")), meddler);
    const std::vector<uint8_t> after = Render(kOrdinary);
    ASSERT_FALSE(alone.empty());
    EXPECT_TRUE(after == alone) << "the page after it changed";
}

// The same from the warmed interpreter, whose fonts, devices and colour links the program may
// meddle with (Helvetica and Times-Roman are found by the warm-up).
TEST_P(IsolationTest, TheNextWarmedPageIsAsRenderedAlone) {
    const MeddlerCase& c = GetParam();
    const std::vector<uint8_t> alone = Render(kOrdinary);
    ASSERT_TRUE(RenderUntilWarmed(kOrdinary, &alone)) << "no page came from the warmed interpreter";
    BitmapHandle meddler;
    Load(Text(Eps("0 0 20 20", c.body + "\n0 0 10 10 rectfill showpage")), meddler);
    const std::vector<uint8_t> after = Render(kOrdinary);
    EXPECT_TRUE(LastRenderOutcome().warmed);
    EXPECT_TRUE(after == alone) << "the page after it changed";
}

INSTANTIATE_TEST_SUITE_P(Programs, IsolationTest, ::testing::ValuesIn(kMeddlers));

TEST_F(RendererProcessTest, AKilledRendererIsStartedAgainOnTheNextPage) {
    const std::vector<uint8_t> before = Render(kOrdinary);
    const pid_t renderer = RendererProcess::Shared().Pid();
    ASSERT_GT(renderer, 0);
    ASSERT_EQ(::kill(renderer, SIGKILL), 0);
    EXPECT_TRUE(Render(kOrdinary) == before);
    EXPECT_NE(RendererProcess::Shared().Pid(), renderer);
}

TEST_F(RendererProcessTest, AWarmedCopyThatDiesLeavesThePagesToTheRenderer) {
    // The warmed copy is forked after the renderer's second page.
    const std::vector<uint8_t> before = Render(kOrdinary);
    EXPECT_TRUE(Render(kOrdinary) == before);
    const pid_t renderer = RendererProcess::Shared().Pid();
    ASSERT_GT(renderer, 0);
    // The copy that warms itself: the renderer's child outside a session of its own.
    pid_t warmer = -1;
    for (int i = 0; i < 200 && warmer < 0; ++i) {
        for (const pid_t child : ChildrenOf(renderer)) {
            if (::getsid(child) != child) {
                warmer = child;
            }
        }
        if (warmer < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_GT(warmer, 0) << "no warmed copy";
    ASSERT_EQ(::kill(warmer, SIGKILL), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Render(kOrdinary) == before) << i;
    }
    EXPECT_EQ(RendererProcess::Shared().Pid(), renderer);
}

TEST_F(RendererProcessTest, APageRunningWhenTheRendererDiesFailsAtOnce) {
    KernelSettings::SetRenderTimeLimitSeconds(20);
    Render(kOrdinary); // the renderer is running
    const pid_t renderer = RendererProcess::Shared().Pid();
    ASSERT_GT(renderer, 0);
    // Killed once the looping page's child runs (the only page then): forked by the renderer or
    // by its warmed copy, it is the process of the renderer's tree in a session of its own.
    std::thread killer([renderer] {
        for (int i = 0; i < 1000 && !PageRunning(renderer); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(renderer, SIGKILL);
    });
    const auto start = std::chrono::steady_clock::now();
    BitmapHandle bitmap;
    const int32_t r = Load(Text(Eps("0 0 10 10", "{ } loop")), bitmap);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    killer.join();
    EXPECT_EQ(r, RESULT_RENDERER);
    EXPECT_TRUE(LastRenderOutcome().rendererDied) << LastRenderOutcome().Ending();
    EXPECT_LT(seconds, 5.0) << "waited for a renderer that had died";
    // The next page starts a new one (and waits for it); the pages after it are drawn by the new
    // one.
    BitmapHandle next;
    EXPECT_EQ(Load(Text(kOrdinary), next), RESULT_SUCCESS);
    ASSERT_TRUE(RendererProcess::Shared().Ready());
    EXPECT_NE(RendererProcess::Shared().Pid(), renderer);
    EXPECT_FALSE(Render(kOrdinary).empty());
}

TEST_F(RendererProcessTest, PagesFromManyThreadsAtOnceAreEachTheirOwn) {
    // More threads than renderer slots; each thread its own codec and files, one renderer.
    KernelSettings::SetMaxRenderers(3);
    const std::vector<uint8_t> alone = Render(kOrdinary);
    const std::string other = Eps("0 0 120 60", "0 0 1 setrgbcolor 0 0 60 60 rectfill showpage");
    const std::vector<uint8_t> otherAlone = Render(other);
    constexpr int kThreads = 8;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            MemoryFileSystem files;
            KernelCodecsRedirects redirects = MemoryRedirects(files);
            Codecs::PdfCodec codec;
            for (int i = 0; i < 3; ++i) {
                const bool odd = (t + i) % 2 == 1;
                files.Put("page.eps", Text(odd ? other : kOrdinary));
                BitmapHandle bitmap;
                FILEINFO info;
                const bool same =
                    LoadOf(codec, redirects, "page.eps", bitmap, info) == RESULT_SUCCESS &&
                    Pixels(bitmap) == (odd ? otherAlone : alone);
                wrong[t] += same ? 0 : 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
    }
}

struct LimitCase {
    const char* what;
    std::string body;
    int32_t result;
    const char* ending; // what the outcome says
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.what;
}

const LimitCase kLimits[] = {
    {"memory", "/l [ 0 1 3000 { pop 1000000 string } for ] def", RESULT_RENDERER,
     "out of memory (address-space limit)"},
    {"time", "{ } loop", RESULT_TIMEOUT, "killed at the time limit"},
    {"file size",
     "/f (big) (w) .tempfile exch pop def /b 65536 string def { f b writestring } loop",
     RESULT_RENDERER, "SIGXFSZ (file size limit)"},
};

class RendererLimitTest : public RendererProcessTest,
                          public ::testing::WithParamInterface<LimitCase> {};

TEST_P(RendererLimitTest, APageStoppedByALimitSaysWhichWithItsPeakMemory) {
    const LimitCase& c = GetParam();
    KernelSettings::SetRenderMemoryLimit(uint64_t{192} << 20);
    KernelSettings::SetRenderTimeLimitSeconds(1.5);
    BitmapHandle bitmap;
    EXPECT_EQ(Load(Text(Eps("0 0 10 10", c.body + "\nshowpage")), bitmap), c.result);
    const auto& outcome = LastRenderOutcome();
    EXPECT_TRUE(outcome.zygote);
    EXPECT_EQ(outcome.Ending(), c.ending);
    EXPECT_GT(outcome.peakKiB, 0);
    EXPECT_LT(outcome.peakKiB, 192 * 1024);
    std::printf("[ outcome  ] %s: %s, peak %ld KiB, %.2f s\n", c.what, outcome.Ending().c_str(),
                outcome.peakKiB, outcome.wallSeconds);
}

INSTANTIATE_TEST_SUITE_P(Limits, RendererLimitTest, ::testing::ValuesIn(kLimits));

} // namespace
} // namespace Pixmora::Kernel::Testing
