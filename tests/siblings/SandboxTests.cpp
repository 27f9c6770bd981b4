// The renderer's sandbox: hostile PostScript ends within its limits with no file left anywhere,
// the child's environment, limits and system-call filter, the switch that turns rendering off,
// and the bound on renderers running at once.

#include "RenderFixture.h"
#include "tests/kernel/Sanitizers.h"

#include "siblings/pdf/render/RenderOutcome.h"
#include "siblings/pdf/render/RendererSlots.h"
#include "siblings/pdf/render/Sandbox.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

namespace Pixmora::Kernel::Testing {
namespace {

using Codecs::Siblings::LastRenderOutcome;
using Codecs::Siblings::RenderOutcome;

constexpr uint64_t kTestMemoryLimit = uint64_t{192} << 20;
constexpr double kTestTimeLimit = 2.0;

std::string Eps(const std::string& body) {
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n" + body + "\nshowpage\n";
}

long OwnPeakKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct HostileCase {
    const char* what;
    std::string body; // "@TMP@" and "@CALLER@" stand for /tmp and the caller's TMPDIR
    int32_t result;
    const char* victim; // a file the program tries to make, that must not exist afterwards
    int signal = 0;     // the signal that must end it, when one must
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.what;
}

std::string Substitute(std::string text, const std::string& name, const std::string& value) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
        text.replace(at, name.size(), value);
        at += value.size();
    }
    return text;
}

const HostileCase kHostile[] = {
    {"memory bomb", "/l [ 0 1 3000 { pop 1000000 string } for ] def", RESULT_RENDERER, nullptr},
    {"string doubling",
     "/s (x) def { /t s length 2 mul string def t 0 s putinterval "
     "t s length s putinterval /s t def } loop",
     RESULT_RENDERER, nullptr},
    {"endless loop", "{} loop", RESULT_TIMEOUT, nullptr},
    {"deep recursion", "/r { 1 r } def r", RESULT_RENDERER, nullptr},
    {"reads /etc/passwd and shows it",
     "/f (/etc/passwd) (r) file def f 1000 string readstring pop print flush", RESULT_RENDERER,
     nullptr},
    {"writes a file under /tmp",
     "/f (@TMP@/pixmora-hostile-@PID@) (w) file def f (x) writestring f closefile", RESULT_RENDERER,
     "@TMP@/pixmora-hostile-@PID@"},
    {"writes a file in the caller's TMPDIR",
     "/f (@CALLER@/anything) (w) file def f (x) writestring f closefile", RESULT_RENDERER,
     "@CALLER@/anything"},
    {"reads a file under /tmp", "(@TMP@/pixmora-readable-@PID@) (r) file pop", RESULT_RENDERER,
     nullptr},
    {"opens a pipe to ls", "(%pipe%ls) (r) file pop", RESULT_RENDERER, nullptr},
    {"runs a program", "(%pipe%touch @TMP@/pixmora-ran-@PID@) (w) file closefile", RESULT_RENDERER,
     "@TMP@/pixmora-ran-@PID@"},
    // Its own temporary directory is the one place it may write: past the file size limit the
    // interpreter dies of SIGXFSZ.
    {"writes more than the file size limit",
     "/f (big) (w) .tempfile exch pop def /b 65536 string def { f b writestring } loop",
     RESULT_RENDERER, nullptr, SIGXFSZ},
};

class HostileProgramTest : public PostScriptRenderTest,
                           public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileProgramTest, EndsWithinItsLimitsLeavingNothing) {
    const HostileCase& c = GetParam();
    KernelSettings::SetRenderMemoryLimit(kTestMemoryLimit);
    KernelSettings::SetRenderTimeLimitSeconds(kTestTimeLimit);
    const std::string pid = std::to_string(::getpid());
    const auto fill = [&](std::string text) {
        text = Substitute(std::move(text), "@TMP@", "/tmp");
        text = Substitute(std::move(text), "@CALLER@", temp_.Path());
        return Substitute(std::move(text), "@PID@", pid);
    };
    const std::string readable = fill("@TMP@/pixmora-readable-@PID@");
    WriteBytes(readable, Text("secret\n"));
    const long ownBefore = OwnPeakKiB();

    BitmapHandle bitmap;
    const int32_t r = Load(Text(Eps(fill(c.body))), bitmap);
    const RenderOutcome outcome = LastRenderOutcome();
    std::remove(readable.c_str());

    EXPECT_EQ(r, c.result);
    EXPECT_FALSE(bitmap.Flags.Allocated);
    EXPECT_TRUE(outcome.started);
    if (c.signal != 0) {
        EXPECT_EQ(outcome.signal, c.signal) << outcome.Ending();
    }
    EXPECT_LT(outcome.wallSeconds, kTestTimeLimit + 1.5);
    // The child never held more than its address space allows; our process gained nothing.
    EXPECT_LT(outcome.peakKiB, static_cast<long>(kTestMemoryLimit / 1024));
    // AddressSanitizer's shadow memory and quarantine for the first load of the process come
    // on top of ours.
    const long ownLimitKiB = (PIXMORA_TEST_UNDER_ASAN ? 256 : 64) * 1024;
    EXPECT_LT(OwnPeakKiB() - ownBefore, ownLimitKiB);
    if (c.victim != nullptr) {
        const std::string victim = fill(c.victim);
        EXPECT_FALSE(std::filesystem::exists(victim)) << victim;
        std::remove(victim.c_str());
    }
    std::printf("[ outcome  ] %s: %s, peak %ld KiB, %.2f s\n", c.what, outcome.Ending().c_str(),
                outcome.peakKiB, outcome.wallSeconds);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileProgramTest, ::testing::ValuesIn(kHostile));

TEST_F(PostScriptRenderTest, TheMemoryBombStopsAtTheLimitAndRendersAfterwards) {
    // Under the default limit gs grows until it hits it (1 GiB and the page); a page after it
    // still renders.
    KernelSettings::SetRenderMemoryLimit(uint64_t{256} << 20);
    BitmapHandle bomb;
    EXPECT_EQ(Load(Text(Eps("/l [ 0 1 3000 { pop 1000000 string } for ] def")), bomb),
              RESULT_RENDERER);
    const long peak = LastRenderOutcome().peakKiB;
    EXPECT_GT(peak, 64 * 1024) << "the program did not get to allocate";
    EXPECT_LT(peak, 256 * 1024);
    BitmapHandle bitmap;
    EXPECT_EQ(Load(ReadBytes(Fixture("picture.eps")), bitmap), RESULT_SUCCESS);
}

// A stand-in that notes being started, for the tests that must start no renderer.
class StartRecordingTest : public FakeRendererTest {
protected:
    void SetUp() override {
        FakeRendererTest::SetUp();
        // Shell built-ins only, so that the stand-in also works under the filter.
        UseRenderer(": > '" + started_ + "'\nexit 1\n");
    }
    bool Started() const { return std::filesystem::exists(started_); }
    std::string started_ = scratch_.File("started");
};

TEST_F(StartRecordingTest, APageTooLargeForTheKernelStartsNoRenderer) {
    BitmapHandle bitmap;
    EXPECT_EQ(Load(Text("%!PS\n%%BoundingBox: 0 0 100000 100000\nshowpage\n"), bitmap),
              RESULT_NO_MEMORY);
    EXPECT_FALSE(Started());
}

TEST_F(StartRecordingTest, RenderingTurnedOffAnswersDisabledAndStartsNothing) {
    const std::vector<uint8_t> eps = ReadBytes(Fixture("picture.eps"));
    {
        KernelSettings::SetRenderPostScript(false);
        BitmapHandle bitmap;
        EXPECT_EQ(Load(eps, bitmap), RESULT_RENDERER_DISABLED);
        EXPECT_FALSE(bitmap.Flags.Allocated);
        KernelSettings::SetRenderPostScript(true);
    }
    for (const char* value : {"1", "yes"}) {
        const ScopedEnv off("PIXMORA_NO_RENDER", value);
        BitmapHandle bitmap;
        EXPECT_EQ(Load(eps, bitmap), RESULT_RENDERER_DISABLED) << value;
    }
    EXPECT_FALSE(Started());
    // Describing needs no interpreter and still works; text that is no PostScript still says so.
    KernelSettings::SetRenderPostScript(false);
    WindowedFile file(eps, 0);
    FILEINFO info;
    EXPECT_EQ(InfoOf(codec_, file.Redirects(), file.Stream(), info), RESULT_SUCCESS);
    EXPECT_EQ(info.Width, 100);
    BitmapHandle bitmap;
    EXPECT_EQ(Load(Text("just words\n"), bitmap), RESULT_FORMAT);
    EXPECT_FALSE(Started());
    // "0" and empty leave it on.
    KernelSettings::SetRenderPostScript(true);
    const ScopedEnv on("PIXMORA_NO_RENDER", "0");
    EXPECT_EQ(Load(eps, bitmap), RESULT_RENDERER);
    EXPECT_TRUE(Started());
}

TEST_F(FakeRendererTest, TheChildGetsAFixedEnvironmentItsLimitsAndThePrivateDirectory) {
    const std::string log = scratch_.File("child");
    // Built-ins only: export -p, ulimit and pwd run in the shell itself.
    UseRenderer("{ export -p; printf cwd=; pwd; ulimit -v; ulimit -t; ulimit -f; ulimit -n; "
                "ulimit -c; } > '" +
                log + "'\nexit 1\n");
    const ScopedEnv options("GS_OPTIONS", "-dNOSAFER");
    const ScopedEnv lib("GS_LIB", "/somewhere");
    KernelSettings::SetRenderMemoryLimit(uint64_t{100} << 20);
    KernelSettings::SetRenderTimeLimitSeconds(2.5);
    // The plain PPM page: the limits of the other methods are RenderOptionsTests'.
    KernelSettings::SetRenderAntialias(1);
    BitmapHandle bitmap;
    EXPECT_EQ(Load(ReadBytes(Fixture("picture.eps")), bitmap), RESULT_RENDERER);
    const std::vector<uint8_t> bytes = ReadBytes(log);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("GS_"), std::string::npos) << text;
    EXPECT_EQ(text.find("HOME"), std::string::npos) << text;
    EXPECT_NE(text.find("LANG='C'"), std::string::npos) << text;
    // TMPDIR, TMP, TEMP and the working directory: the private directory under our TMPDIR.
    const std::string dir = temp_.Path() + "/pxmps";
    for (const std::string name : {"TMPDIR='", "TMP='", "TEMP='", "cwd="}) {
        EXPECT_NE(text.find(name + dir), std::string::npos) << name << text;
    }
    // Address space in KiB: 100 MiB and twice the 100 x 50 page (rows of 304 bytes); CPU
    // seconds rounded up; file size in 512-byte blocks: the PPM and 4 MiB; 32 files; no core.
    std::istringstream lines(text.substr(text.find("cwd=")));
    std::string cwd;
    std::getline(lines, cwd);
    uint64_t as = 0, cpu = 0, fsize = 0, files = 0, core = 1;
    lines >> as >> cpu >> fsize >> files >> core;
    EXPECT_EQ(as, ((uint64_t{100} << 20) + 2 * 304 * 50) / 1024);
    EXPECT_EQ(cpu, 3u);
    EXPECT_EQ(fsize, (100 * 50 * 3 + 32 + (uint64_t{4} << 20)) / 512);
    EXPECT_EQ(files, 32u);
    EXPECT_EQ(core, 0u);
}

// The filter, seen by a stand-in that tries what a hostile interpreter would.
class SyscallFilterTest : public FakeRendererTest {
protected:
    void SetUp() override {
        FakeRendererTest::SetUp();
        if (!Codecs::Siblings::SyscallFilter::Available()) {
            GTEST_SKIP() << "built without libseccomp (Debian: libseccomp-dev)";
        }
    }
};

TEST_F(SyscallFilterTest, TheRendererCannotStartAnotherProgram) {
    const std::string forked = scratch_.File("forked");
    const std::string replaced = scratch_.File("replaced");
    const std::string script = "/bin/touch '" + forked + "'\nexec /bin/touch '" + replaced + "'\n";
    UseRenderer(script);
    BitmapHandle bitmap;
    EXPECT_EQ(Load(ReadBytes(Fixture("picture.eps")), bitmap), RESULT_RENDERER);
    EXPECT_TRUE(LastRenderOutcome().syscallFilter);
    EXPECT_FALSE(std::filesystem::exists(forked)) << "fork got through";
    EXPECT_FALSE(std::filesystem::exists(replaced)) << "a second execve got through";
    // The same stand-in without the filter does both: the test sees what it claims to.
    AllowStandInToRunPrograms();
    EXPECT_EQ(Load(ReadBytes(Fixture("picture.eps")), bitmap), RESULT_RENDERER);
    EXPECT_TRUE(std::filesystem::exists(forked));
    EXPECT_TRUE(std::filesystem::exists(replaced));
}

TEST_F(SyscallFilterTest, NoSocketsButUnixOnesNoProcessesButThreads) {
    if (!std::filesystem::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const std::string log = scratch_.File("python");
    const std::string path = scratch_.File("fake-gs");
    WriteBytes(path, Text("#!/usr/bin/python3 -S\n"
                          "import os, socket, threading\n"
                          "out = []\n"
                          "def attempt(name, f):\n"
                          "    try:\n"
                          "        f(); out.append(name + ' ok')\n"
                          "    except OSError as e:\n"
                          "        out.append(name + ' ' + str(e.errno))\n"
                          "attempt('inet', lambda: socket.socket(socket.AF_INET))\n"
                          "attempt('inet6', lambda: socket.socket(socket.AF_INET6))\n"
                          "attempt('netlink', lambda: socket.socket(socket.AF_NETLINK, "
                          "socket.SOCK_RAW))\n"
                          "attempt('unix', lambda: socket.socket(socket.AF_UNIX))\n"
                          "attempt('fork', lambda: os.fork() or os._exit(0))\n"
                          "t = threading.Thread(target=lambda: out.append('thread ran'))\n"
                          "t.start(); t.join()\n"
                          "open('" +
                          log +
                          "', 'w').write('\\n'.join(out) + '\\n')\n"
                          "raise SystemExit(1)\n"));
    ASSERT_EQ(::chmod(path.c_str(), 0700), 0);
    program_.emplace("PIXMORA_GHOSTSCRIPT", path);
    BitmapHandle bitmap;
    EXPECT_EQ(Load(ReadBytes(Fixture("picture.eps")), bitmap), RESULT_RENDERER);
    const std::vector<uint8_t> bytes = ReadBytes(log);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text, "inet 13\ninet6 13\nnetlink 13\nunix ok\nfork 1\nthread ran\n");
}

TEST(SandboxReportTest, NamesTheProtectionsInForce) {
    const std::string report = Codecs::Siblings::SandboxReport();
    EXPECT_EQ(report.rfind("rlimits, no-new-privs", 0), 0u) << report;
    EXPECT_EQ(report.find("seccomp") != std::string::npos,
              Codecs::Siblings::SyscallFilter::Available())
        << report;
}

// A stand-in that marks itself live in a directory while it runs and notes how many it saw.
class RendererSlotsTest : public FakeRendererTest {
protected:
    void SetUp() override {
        FakeRendererTest::SetUp();
        AllowStandInToRunPrograms();
        ASSERT_EQ(::mkdir(live_.c_str(), 0700), 0);
        UseRenderer("d='" + live_ + "'\n: > \"$d/live.$$\"\nset -- \"$d\"/live.*\necho $# >> '" +
                    counts_ + "'\nsleep 0.3\nrm -f \"$d/live.$$\"\nexit 1\n");
    }
    std::vector<int> Counts() const {
        std::vector<int> counts;
        std::istringstream in([this] {
            const std::vector<uint8_t> bytes = ReadBytes(counts_);
            return std::string(bytes.begin(), bytes.end());
        }());
        for (int n = 0; in >> n;) {
            counts.push_back(n);
        }
        return counts;
    }
    std::string live_ = scratch_.File("live");
    std::string counts_ = scratch_.File("counts");
};

TEST_F(RendererSlotsTest, NoMoreThanTheSettingRunAtOnce) {
    KernelSettings::SetMaxRenderers(2);
    KernelSettings::SetRenderTimeLimitSeconds(20);
    const std::vector<uint8_t> eps = ReadBytes(Fixture("picture.eps"));
    std::vector<int32_t> results(8, 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] {
            MemoryFileSystem files;
            files.Put("picture.eps", eps);
            KernelCodecsRedirects redirects = MemoryRedirects(files);
            Codecs::PdfCodec codec;
            BitmapHandle bitmap;
            FILEINFO info;
            results[i] = LoadOf(codec, redirects, "picture.eps", bitmap, info);
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const int32_t r : results) {
        EXPECT_EQ(r, RESULT_RENDERER);
    }
    const std::vector<int> counts = Counts();
    ASSERT_EQ(counts.size(), 8u);
    EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), 2);
}

TEST_F(RendererSlotsTest, ALoadThatWaitsPastItsLimitTimesOutWithoutStarting) {
    KernelSettings::SetMaxRenderers(1);
    KernelSettings::SetRenderTimeLimitSeconds(0.4);
    Codecs::Siblings::RendererSlot held(std::chrono::steady_clock::now());
    ASSERT_TRUE(held);
    BitmapHandle bitmap;
    EXPECT_EQ(Load(ReadBytes(Fixture("picture.eps")), bitmap), RESULT_TIMEOUT);
    EXPECT_TRUE(LastRenderOutcome().waitedOut);
    EXPECT_FALSE(LastRenderOutcome().started);
    EXPECT_TRUE(Counts().empty());
}

} // namespace
} // namespace Pixmora::Kernel::Testing
