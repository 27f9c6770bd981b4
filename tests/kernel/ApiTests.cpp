#include "host/KernelMethods.h"
#include "host/Results.h"
#include "kernel/Api.h"
#include "kernel/KernelSettings.h"
#include "tests/kernel/ScopedEnv.h"
#include "tests/kernel/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

namespace Pixmora::Kernel {
namespace {

using Bytes = std::vector<uint8_t>;

// The whole list is compared, so a codec added, dropped or moved fails here as well.
TEST(KernelCodecOrder, EpsFirstThenTheStandAloneCodecs) {
    EXPECT_EQ(KernelCodecOrder(), (std::vector<std::string>{"EPS", "TIF", "WMF", "PDF"}));
}

TEST(PxmFileInfo, AMissingFileCannotBeOpened) {
    Testing::TempDir dir;
    ASSERT_TRUE(dir.Ok());
    FILEINFO info;
    std::string used = "untouched";
    EXPECT_EQ(Pxm_FileInfo(dir.File("missing.eps"), info, {}, &used), RESULT_FILE_OPEN);
    EXPECT_EQ(used, "untouched");
    // Naming a codec must not turn the open failure into a codec error: the result is the same as
    // without a name.
    FileOptions named;
    named.Codec = "EPS";
    EXPECT_EQ(Pxm_FileInfo(dir.File("missing.eps"), info, named), RESULT_FILE_OPEN);
}

// The test codec directory holds a stand-in "TIF" codec that knows files beginning with "FAKE",
// a "WMF" module whose object is no codec and a "PDF" module of another ABI; "EPS" is absent.
class ApiTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on without its
    // directory.
    void SetUp() override {
        ASSERT_TRUE(dir_.Ok());
        fake_ = dir_.File("image.fake");
        // The six bytes after the mark are the pixels of a 3 by 2 image at 8 bits: rows 1, 2, 3
        // and 4, 5, 6. The describe and load tests count on these numbers.
        Testing::WriteAll(fake_, {'F', 'A', 'K', 'E', 1, 2, 3, 4, 5, 6});
        other_ = dir_.File("other.bin");
        // As long as the fake file, so the length cannot be what tells the two apart.
        Testing::WriteAll(other_, {'N', 'O', 'P', 'E', 0, 0, 0, 0, 0, 0});
    }
    // Members are built before SetUp runs, so the variable is in place before a test makes its
    // first kernel call.
    Testing::ScopedEnv codecPath_{"PIXMORA_CODEC_PATH", std::string(KERNEL_TEST_CODEC_DIR)};
    Testing::TempDir dir_;
    std::string fake_, other_;
};

TEST_F(ApiTest, TheFirstCodecThatRecognisesTheFileDescribesIt) {
    FILEINFO info;
    std::string used;
    FileOptions options;
    options.Flags = LOAD_OPTION_USE_PREVIEW;
    ASSERT_EQ(Pxm_FileInfo(fake_, info, options, &used), RESULT_SUCCESS);
    EXPECT_EQ(used, "TIF");
    EXPECT_EQ(info.Width, 3);
    EXPECT_EQ(info.Height, 2);
    EXPECT_EQ(info.Format, static_cast<int32_t>(LOAD_OPTION_USE_PREVIEW)); // the flags arrived
}

TEST_F(ApiTest, NobodyRecognisesOtherFiles) {
    FILEINFO info;
    // Marker values: a refused file must change neither the description nor the codec name.
    info.Width = 99;
    std::string used = "untouched";
    EXPECT_EQ(Pxm_FileInfo(other_, info, {}, &used), RESULT_NOT_RECOGNISED);
    EXPECT_EQ(used, "untouched");
    EXPECT_EQ(info.Width, 99);
}

TEST_F(ApiTest, ANamedCodecIsTheOnlyOneAsked) {
    struct Case {
        const char* codec;
        // A reference to the fixture's string, not a copy; the fixture outlives the table.
        const std::string& file;
        int32_t expected;
    } cases[] = {
        {"tif", fake_, RESULT_SUCCESS},       {"TIF", other_, RESULT_NOT_RECOGNISED},
        {"EPS", fake_, RESULT_CODEC_MISSING}, {"WMF", fake_, RESULT_CODEC_MISSING},
        {"PDF", fake_, RESULT_CODEC_MISSING}, {"../x", fake_, RESULT_CODEC_MISSING},
        {"", fake_, RESULT_CODEC_MISSING},
    };
    // Lower-case "tif" finds the same codec as "TIF". A named codec that cannot be used gives
    // RESULT_CODEC_MISSING even for a file that TIF would take, so there is no falling back to the
    // other codecs.
    for (const Case& c : cases) {
        FILEINFO info;
        FileOptions options;
        options.Codec = c.codec;
        EXPECT_EQ(Pxm_FileInfo(c.file, info, options), c.expected) << c.codec;
        // A missing module is tried again on the next call.
        EXPECT_EQ(Pxm_FileInfo(c.file, info, options), c.expected) << c.codec;
    }
}

TEST_F(ApiTest, ConcurrentCallsAgree) {
    // The first calls race to load the codecs; every one must see the same answers.
    std::vector<std::thread> threads;
    // The threads only count mismatches; the one check is made after they have all been joined.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                FILEINFO info;
                BitmapHandle bitmap;
                std::string used;
                // The order of the conditions matters: the row is looked at only after the load
                // has succeeded. Row 1, column 2 is the last pixel of the fake file, 6.
                if (Pxm_FileInfo(other_, info, {}) != RESULT_NOT_RECOGNISED ||
                    Pxm_LoadFile(fake_, bitmap, info, {}, &used) != RESULT_SUCCESS ||
                    used != "TIF" || bitmap.Row(1)[2] != 6) {
                    ++wrong;
                }
            }
        });
    }
    // The threads hold references to locals of this test, so they must end before it does.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ApiTest, LoadDescribesThenDeliversTheRows) {
    struct Case {
        // Left empty, the codec must be given the process setting; 1234 must arrive unchanged.
        std::optional<uint32_t> nominal;
        int32_t expected;
    } cases[] = {{std::nullopt, static_cast<int32_t>(KernelSettings::NominalBufferSize())},
                 {1234u, 1234}};
    for (const Case& c : cases) {
        BitmapHandle bitmap;
        FILEINFO info;
        FileOptions options;
        options.NominalBufSize = c.nominal;
        std::string used;
        ASSERT_EQ(Pxm_LoadFile(fake_, bitmap, info, options, &used), RESULT_SUCCESS);
        EXPECT_EQ(used, "TIF");
        EXPECT_EQ(info.Width, 3);
        EXPECT_EQ(info.SizeMem, c.expected); // the nominal buffer size the codec was given
        ASSERT_EQ(bitmap.Width, 3);
        ASSERT_EQ(bitmap.Height, 2);
        // Three bytes are compared because a row can carry padding after its pixels.
        EXPECT_EQ(Bytes(bitmap.Row(0), bitmap.Row(0) + 3), (Bytes{1, 2, 3}));
        EXPECT_EQ(Bytes(bitmap.Row(1), bitmap.Row(1) + 3), (Bytes{4, 5, 6}));
    }
    // One handle serves both failing loads, so the flag at the end shows that neither of them
    // allocated it.
    BitmapHandle bitmap;
    FILEINFO info;
    EXPECT_EQ(Pxm_LoadFile(other_, bitmap, info, {}), RESULT_NOT_RECOGNISED);
    EXPECT_EQ(Pxm_LoadFile(dir_.File("missing"), bitmap, info, {}), RESULT_FILE_OPEN);
    EXPECT_FALSE(bitmap.Flags.Allocated);
}

TEST_F(ApiTest, SaveGoesThroughTheKernelsConversion) {
    BitmapHandle bitmap;
    ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&bitmap, sizeof bitmap, 2, 2, 24), RESULT_SUCCESS);
    const Bytes pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    // Copied row by row because rows are padded: 2 pixels of 24 bits are 6 bytes, but a row takes
    // 8, so one copy of all 12 bytes would put the second row in the wrong place.
    std::copy(pixels.begin(), pixels.begin() + 6, bitmap.Row(0));
    std::copy(pixels.begin() + 6, pixels.end(), bitmap.Row(1));
    std::vector<std::pair<int32_t, int32_t>> progress;
    int userData = 0;
    // Success lets the save go on. The user pointer must come back as it was given.
    const auto callback = [&](const BitmapHandle*, int32_t done, int32_t total, void* data) {
        EXPECT_EQ(data, &userData);
        progress.emplace_back(done, total);
        return RESULT_SUCCESS;
    };
    const std::string out = dir_.File("out.grey");
    ASSERT_EQ(Pxm_SaveFile(out, bitmap, "TIF", 8, callback, &userData), RESULT_SUCCESS);
    // Red, green, blue and white as grey, with weights 0.299, 0.587 and 0.114: 76.2, 149.7 and
    // 29.1 round to 76, 150 and 29, and white stays 255.
    EXPECT_EQ(Testing::ReadAll(out), (Bytes{76, 150, 29, 255}));
    // One report per row, made with the count of rows done, so the last one is total of total.
    EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {2, 2}}));

    // Neither a depth of 4 nor a missing codec may leave bytes in the target file.
    EXPECT_EQ(Pxm_SaveFile(dir_.File("no.grey"), bitmap, "TIF", 4), RESULT_BITS_PER_PIXEL);
    EXPECT_EQ(Pxm_SaveFile(dir_.File("no.grey"), bitmap, "EPS", 8), RESULT_CODEC_MISSING);
    EXPECT_TRUE(Testing::ReadAll(dir_.File("no.grey")).empty());
}

// /dev/full takes the open and refuses every write-out: the few buffered bytes fail only when the
// stream is closed, which must not be reported as a saved file.
TEST_F(ApiTest, AWriteOutThatFailsAtCloseIsNoSuccess) {
    BitmapHandle bitmap;
    ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&bitmap, sizeof bitmap, 2, 2, 8), RESULT_SUCCESS);
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    EXPECT_EQ(Pxm_SaveFile("/dev/full", bitmap, "TIF", 8), RESULT_FILE_WRITE);
}

} // namespace
} // namespace Pixmora::Kernel
