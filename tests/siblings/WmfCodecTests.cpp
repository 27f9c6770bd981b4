// The WMF codec: placeable and plain metafiles described and drawn through a window, compared
// pixel for pixel with libwmf's wmf2gd, and damaged files refused with result codes (what every
// sibling promises is in SiblingContractTests.cpp).

#include "SiblingTestSupport.h"

#include "kernel/KernelSettings.h"
#include "siblings/common/SiblingFormats.h"
#include "siblings/wmf/WmfCodec.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Pixmora::Kernel::Testing {
namespace {

using Codecs::WmfCodec;

struct WmfCase {
    const char* file;
    double dpi;
    int32_t width;
    int32_t height;
};

void PrintTo(const WmfCase& c, std::ostream* os) {
    *os << c.file << " at " << c.dpi;
}

// picture.wmf: 100 x 50 units at 72 units per inch. Without its placeable header the same
// records have no physical size and count at 72 units per inch (libwmf's rule for small
// figures). vector.wmf: 2880 x 1440 twips, 2 x 1 inches.
const WmfCase kWmfCases[] = {
    {"picture.wmf", 72, 100, 50},
    {"picture-noplaceable.wmf", 72, 100, 50},
    {"vector.wmf", 72, 144, 72},
    {"vector.wmf", 150, 300, 150},
};

class WmfFixtureTest : public ::testing::TestWithParam<WmfCase> {};

TEST_P(WmfFixtureTest, DescribesTheSameThroughAWindow) {
    const WmfCase& c = GetParam();
    const ScopedSetting<double> dpi(KernelSettings::RenderDpi, KernelSettings::SetRenderDpi, c.dpi);
    const std::vector<uint8_t> bytes = ReadBytes(Fixture(c.file));
    ASSERT_FALSE(bytes.empty());
    WmfCodec codec;
    for (const size_t before : {size_t{0}, size_t{777}}) {
        WindowedFile file(WindowedFile::Surrounded(bytes, before, 30000),
                          static_cast<int64_t>(before));
        FILEINFO info;
        ASSERT_EQ(InfoOf(codec, file.Redirects(), file.Stream(), info), RESULT_SUCCESS);
        EXPECT_EQ(info.Format, Codecs::SIBLING_FORMAT_WMF);
        EXPECT_EQ(info.Width, c.width);
        EXPECT_EQ(info.Height, c.height);
        EXPECT_EQ(info.BitsPerPixel, 24);
        EXPECT_EQ(info.TotalPages, 1);
        EXPECT_EQ(info.SizeMem, ((c.width * 24 + 31) / 32) * 4 * c.height);
    }
}

TEST_P(WmfFixtureTest, DrawsWhatWmf2gdDraws) {
    const WmfCase& c = GetParam();
    const ScopedSetting<double> dpi(KernelSettings::RenderDpi, KernelSettings::SetRenderDpi, c.dpi);
    WindowedFile file(WindowedFile::Surrounded(ReadBytes(Fixture(c.file)), 30, 999), 30);
    WmfCodec codec;
    BitmapHandle bitmap;
    FILEINFO info;
    DeliveryLog log;
    ASSERT_EQ(LoadOf(codec, file.Redirects(), "preview", bitmap, info, &log), RESULT_SUCCESS);
    EXPECT_EQ(file.Closes(), 1);
    ASSERT_EQ(bitmap.Width, c.width);
    ASSERT_EQ(bitmap.Height, c.height);
    EXPECT_EQ(bitmap.BitsPerPixel, 24);
    EXPECT_EQ(bitmap.ViewPerspective, VIEW_TOP_LEFT);
    ASSERT_EQ(log.rows.size(), static_cast<size_t>(c.height));
    EXPECT_EQ(log.flags.front(), 7u);
    EXPECT_EQ(log.flags.back(), 11u);

    if (!HaveTool("wmf2gd") || !HaveTool("pngtopnm")) {
        GTEST_SKIP() << "wmf2gd (libwmf-bin) or pngtopnm (netpbm) is not installed";
    }
    TempDir scratch;
    const std::string png = scratch.File("ref.png");
    const std::string ppm = scratch.File("ref.ppm");
    // --maxsize draws at exactly the size asked for, as the codec does.
    ASSERT_TRUE(RunTool("wmf2gd --maxsize --maxwidth=" + std::to_string(c.width) +
                        " --maxheight=" + std::to_string(c.height) + " -o " + Quote(png) + " " +
                        Quote(Fixture(c.file))));
    ASSERT_TRUE(RunTool("pngtopnm " + Quote(png) + " > " + Quote(ppm)));
    const RgbImage reference = ReadPpm(ppm);
    ASSERT_EQ(reference.width, c.width);
    ASSERT_EQ(reference.height, c.height);
    int mismatches = 0;
    for (int32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x) {
            const auto p = Pixel(bitmap, x, y);
            const auto r = reference.At(x, y);
            if ((p[0] != r[0] || p[1] != r[1] || p[2] != r[2]) && ++mismatches < 5) {
                ADD_FAILURE() << "pixel " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Metafiles, WmfFixtureTest, ::testing::ValuesIn(kWmfCases));

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    Put16(b, at, static_cast<uint16_t>(v));
    Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

TEST(WmfCodecTest, DamagedMetafilesAnswerFormatErrors) {
    const std::vector<uint8_t> vector = ReadBytes(Fixture("vector.wmf"));
    ASSERT_GT(vector.size(), 60u);
    struct Damage {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Damage> damaged;
    {
        auto b = vector;
        Put32(b, 22 + 12, 0x7FFFFFFF); // a largest record of 4 GiB, which libwmf would allocate
        damaged.push_back({"largest record past the file", b});
    }
    {
        auto b = vector;
        Put16(b, 14, 0); // no units per inch
        damaged.push_back({"placeable header without a unit", b});
    }
    {
        auto b = vector;
        Put32(b, 22 + 6, 0x10000000); // the file says it is 512 MiB long
        damaged.push_back({"file longer than the stream", b});
    }
    damaged.push_back(
        {"cut in half", std::vector<uint8_t>(vector.begin(), vector.begin() + vector.size() / 2)});
    {
        auto b = vector;
        Put32(b, 22 + 18, 0x7000); // the first record's size runs far past the largest
        damaged.push_back({"record longer than the largest", b});
    }
    damaged.push_back(
        {"placeable header only", std::vector<uint8_t>(vector.begin(), vector.begin() + 22)});

    WmfCodec codec;
    for (const Damage& d : damaged) {
        WindowedFile file(d.bytes, 0);
        FILEINFO info;
        EXPECT_EQ(InfoOf(codec, file.Redirects(), file.Stream(), info), RESULT_FORMAT) << d.what;
        BitmapHandle bitmap;
        EXPECT_EQ(LoadOf(codec, file.Redirects(), "x", bitmap, info), RESULT_FORMAT) << d.what;
    }
}

TEST(WmfCodecTest, AnErrorRaisedByARedirectPassesOnAfterCleanUp) {
    WindowedFile file(ReadBytes(Fixture("vector.wmf")), 0);
    KernelCodecsRedirects throwing = file.Redirects();
    int reads = 0;
    throwing.Read = [&reads, inner = file.Redirects().Read](KernelStream* s, uint8_t* b,
                                                            int32_t n) {
        // The header is read before libwmf starts; the first read from inside libwmf fails.
        if (++reads > 2) {
            throw std::runtime_error("medium gone");
        }
        return inner(s, b, n);
    };
    WmfCodec codec;
    FILEINFO info;
    EXPECT_THROW(InfoOf(codec, throwing, file.Stream(), info), std::runtime_error);
}

} // namespace
} // namespace Pixmora::Kernel::Testing
