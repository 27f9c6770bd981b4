// How far into a stream a TIFF reaches: through a window the stream's end is that of the whole
// outer file, so only the TIFF's own offsets tell where the section ends.

#include "SiblingTestSupport.h"

#include "siblings/tif/TiffExtent.h"
#include "support/StreamReader.h"

#include <gtest/gtest.h>

namespace Pixmora::Kernel::Testing {
namespace {

using Codecs::StreamReader;
using Codecs::Siblings::MeasureTiff;
using Codecs::Siblings::TiffExtent;

TiffExtent Measure(WindowedFile& file) {
    StreamReader reader(file.Redirects(), file.Stream());
    return MeasureTiff(reader, static_cast<uint64_t>(reader.End()));
}

class TiffExtentFixtureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TiffExtentFixtureTest, ReachesTheEndOfTheFileAndNotTheJunkAfterIt) {
    const std::vector<uint8_t> bytes = ReadBytes(Fixture(GetParam()));
    WindowedFile file(WindowedFile::Surrounded(bytes, 300, 100000), 300);
    const TiffExtent extent = Measure(file);
    EXPECT_TRUE(extent.isTiff);
    // tiffcp and gs put nothing after the last directory or strip: the reach is the file.
    EXPECT_EQ(extent.length, bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TiffExtentFixtureTest,
                         ::testing::Values("bilevel-g4.tif", "rgb-lzw.tif", "rgb-tiled.tif",
                                           "rgb-planar.tif", "rgb-bigendian.tif", "palette8.tif"));

// A little-endian TIFF built by hand: header, one directory at `directory` with `entries`.
struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;
};

std::vector<uint8_t> BuildTiff(uint32_t directory, const std::vector<Entry>& entries, uint32_t next,
                               size_t size) {
    std::vector<uint8_t> b(size, 0);
    auto put16 = [&b](size_t at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&b, &put16](size_t at, uint32_t v) {
        put16(at, static_cast<uint16_t>(v));
        put16(at + 2, static_cast<uint16_t>(v >> 16));
    };
    b[0] = 'I';
    b[1] = 'I';
    put16(2, 42);
    put32(4, directory);
    put16(directory, static_cast<uint16_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = directory + 2 + 12 * i;
        put16(at, entries[i].tag);
        put16(at + 2, entries[i].type);
        put32(at + 4, entries[i].count);
        put32(at + 8, entries[i].value);
    }
    put32(directory + 2 + 12 * entries.size(), next);
    return b;
}

TEST(TiffExtentTest, OneStripWithItsCountEndsTheReach) {
    // Strip at 1000, 200 bytes long; directory at 8 with 2 entries ends at 8 + 2 + 24 + 4.
    const auto bytes = BuildTiff(8, {{273, 4, 1, 1000}, {279, 4, 1, 200}}, 0, 5000);
    WindowedFile file(bytes, 0);
    EXPECT_EQ(Measure(file).length, 1200u);
}

TEST(TiffExtentTest, StripsWithoutCountsNeedTheWholeStream) {
    const auto bytes = BuildTiff(8, {{273, 4, 1, 1000}}, 0, 5000);
    WindowedFile file(bytes, 0);
    EXPECT_EQ(Measure(file).length, 5000u);
}

TEST(TiffExtentTest, ADirectoryChainThatLoopsEnds) {
    const auto bytes = BuildTiff(8, {{273, 4, 1, 100}, {279, 4, 1, 10}}, 8, 400);
    WindowedFile file(bytes, 0);
    const TiffExtent extent = Measure(file);
    EXPECT_TRUE(extent.isTiff);
    EXPECT_EQ(extent.length, 110u);
}

TEST(TiffExtentTest, OffsetsPastTheEndAskOnlyForTheWholeStream) {
    const auto bytes = BuildTiff(8, {{273, 4, 1, 0xFFFFFF00u}, {279, 4, 1, 0x1000}}, 0, 300);
    WindowedFile file(bytes, 0);
    EXPECT_EQ(Measure(file).length, 300u);
}

TEST(TiffExtentTest, ACountLargerThanTheStreamIsSkipped) {
    // 0x40000000 LONG values cannot be in a 300-byte stream: the entry is ignored, as libtiff
    // will refuse it, and the reach is what the directory itself needs.
    const auto bytes = BuildTiff(8, {{273, 4, 0x40000000u, 16}, {279, 4, 1, 10}}, 0, 300);
    WindowedFile file(bytes, 0);
    EXPECT_TRUE(Measure(file).isTiff);
    EXPECT_EQ(Measure(file).length, 8u + 2 + 24 + 4);
}

TEST(TiffExtentTest, ForeignBytesAreNoTiff) {
    WindowedFile file(Text("GIF89a and more"), 0);
    EXPECT_FALSE(Measure(file).isTiff);
}

} // namespace
} // namespace Pixmora::Kernel::Testing
