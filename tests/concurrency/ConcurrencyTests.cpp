// Many threads at once through the kernel's convenience API: saving, describing and loading
// raster EPS files of their own, while others describe and load DOS EPS files whose sibling
// codecs load for the first time. Meant for ThreadSanitizer (-DPIXMORA_SANITIZE=thread); the
// checks also hold without it. The codec directory holds the real EPS module and the recording
// fake siblings, whose construction is slowed down so that first loads overlap.

#include "host/Bitmap.h"
#include "host/FileInfo.h"
#include "host/FormatCodes.h"
#include "host/KernelMethods.h"
#include "host/Results.h"
#include "kernel/Api.h"
#include "support/ColourTransform.h"
#include "tests/modules/FakeSiblings.h"
#include "tests/support/DosEps.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace Pixmora::Tests {
namespace {

using namespace Kernel;
using namespace Kernel::Codecs;

constexpr int THREADS = 12;
constexpr int ROUNDS = 6;

// A DOS EPS file with the given sections (the recording siblings accept any bytes).
std::vector<uint8_t> DosEps(bool postScript, bool wmf, bool tiff) {
    const std::string ps = postScript ? "%!PS-Adobe-3.0 EPSF-3.0\r\nshowpage\r\n" : "";
    const std::string wmfBytes = wmf ? std::string(48, 'W') : "";
    const std::string tiffBytes = tiff ? std::string("II*\0", 4) + std::string(44, 'T') : "";
    return DosEpsBuilder().PostScript(ps).Wmf(wmfBytes).Tiff(tiffBytes).Checksum(0).Bytes();
}

class ConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(directory.Path().empty());
        ASSERT_FALSE(temporary.Path().empty());
        // Set before any thread starts: nothing below changes the environment.
        ::setenv("TMPDIR", temporary.Path().c_str(), 1);
        const std::vector<SiblingState*> states = ResetRecordingSiblings();
        ASSERT_EQ(states.size(), 3u) << "the fake sibling modules are not built";
        for (SiblingState* state : states) {
            ASSERT_EQ(state->constructions.load(), 0) << "needs a process of its own";
            state->constructDelayMs.store(30);
        }
        directory.Write("ps.eps", DosEps(true, false, true));
        directory.Write("tiff.eps", DosEps(false, false, true));
        directory.Write("wmf.eps", DosEps(false, true, false));
    }

    TempDir directory;
    TempDir temporary;
};

// Saves a picture of its own, describes and loads it back, and compares every sample.
void RoundTrip(const std::string& path, int32_t width, int32_t height, std::atomic<int>& failures) {
    BitmapHandle source;
    if (KernelMethods::Pxm_InitBitmap(&source, source.uStructSize, width, height, 8) !=
        RESULT_SUCCESS) {
        ++failures;
        return;
    }
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            source.Row(y)[x] = static_cast<uint8_t>(x * 3 + y * 11 + width);
        }
    }
    if (Pxm_SaveFile(path, source, "EPS", 8) != RESULT_SUCCESS) {
        ++failures;
        return;
    }
    FILEINFO info;
    std::string used;
    if (Pxm_FileInfo(path, info, {}, &used) != RESULT_SUCCESS || used != "EPS" ||
        info.Format != EPS_FORMAT_RASTER || info.Width != width || info.Height != height) {
        ++failures;
        return;
    }
    BitmapHandle loaded;
    FileOptions options;
    options.NominalBufSize = 64 + static_cast<uint32_t>(width); // many refills, each thread its own
    if (Pxm_LoadFile(path, loaded, info, options) != RESULT_SUCCESS || loaded.Width != width ||
        loaded.Height != height) {
        ++failures;
        return;
    }
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (loaded.Row(loaded.StorageRow(y))[x] != source.Row(y)[x]) {
                ++failures;
                return;
            }
        }
    }
}

// Describes a DOS EPS (through the sibling that accepts first), then loads it the same way.
void DescribeAndLoadDos(const std::string& path, uint32_t flags, int32_t format,
                        std::atomic<int>& failures) {
    FileOptions options;
    options.Flags = flags;
    FILEINFO info;
    std::string used;
    if (Pxm_FileInfo(path, info, options, &used) != RESULT_SUCCESS || used != "EPS" ||
        info.Format != format || info.Width != FAKE_WIDTH) {
        ++failures;
        return;
    }
    BitmapHandle bitmap;
    if (Pxm_LoadFile(path, bitmap, info, options) != RESULT_SUCCESS) {
        ++failures;
    }
}

TEST_F(ConcurrencyTest, SavesDescriptionsLoadsAndFirstSiblingLoadsAtOnce) {
    std::atomic<int> failures{0};
    std::latch start(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < ROUNDS; ++round) {
                switch (t % 4) {
                case 0:
                case 1:
                    RoundTrip(directory.File("raster-" + std::to_string(t) + ".eps"), 17 + t * 9,
                              5 + t + round, failures);
                    break;
                case 2:
                    // PostScript through a temporary file, or the preview through a window.
                    DescribeAndLoadDos(
                        directory.File("ps.eps"), round % 2 ? LOAD_OPTION_USE_PREVIEW : 0,
                        round % 2 ? EPS_FORMAT_TIFF_PREVIEW : EPS_FORMAT_POSTSCRIPT, failures);
                    break;
                default:
                    DescribeAndLoadDos(directory.File(round % 2 ? "wmf.eps" : "tiff.eps"), 0,
                                       round % 2 ? EPS_FORMAT_WMF_PREVIEW : EPS_FORMAT_TIFF_PREVIEW,
                                       failures);
                    break;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // Each sibling was loaded once, however many threads needed it first.
    for (const char* name : {"PDF", "TIF", "WMF"}) {
        EXPECT_EQ(RecordingSibling(name)->constructions.load(), 1) << name;
    }
    // Every load of a PostScript section removed its temporary file.
    EXPECT_EQ(temporary.Names(), std::vector<std::string>{});
}

// The colour transform is built once for threads that ask for it together, and converts for all
// of them at once (each thread its own rows, the picture split again over threads inside).
TEST_F(ConcurrencyTest, OneColourTransformServesManyThreads) {
    constexpr size_t width = 700;
    constexpr size_t rows = 500;
    std::vector<uint8_t> cmyk(width * rows * 4);
    for (size_t i = 0; i < cmyk.size(); ++i) {
        cmyk[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    }
    std::vector<std::vector<uint8_t>> results(THREADS, std::vector<uint8_t>(width * rows * 3));
    std::vector<const ColourTransform*> seen(THREADS, nullptr);
    std::latch start(THREADS);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                const auto transform = ColourTransform::CmykToRgb({});
                seen[size_t(t)] = transform.get();
                if (t % 2 == 0) {
                    transform->ConvertRows(cmyk.data(), width * 4, results[size_t(t)].data(),
                                           width * 3, width, rows);
                } else {
                    for (size_t y = 0; y < rows; ++y) {
                        transform->Convert(cmyk.data() + y * width * 4,
                                           results[size_t(t)].data() + y * width * 3, width);
                    }
                }
            });
        }
    }
    for (int t = 1; t < THREADS; ++t) {
        EXPECT_EQ(seen[size_t(t)], seen[0]);
        EXPECT_EQ(results[size_t(t)], results[0]) << "thread " << t;
    }
}

} // namespace
} // namespace Pixmora::Tests
