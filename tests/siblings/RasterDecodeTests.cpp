// The raster decoder as the PostScript codec calls it: plans checked before anything is read,
// samples of every depth and colour space unpacked, the placements, data that ends early or is
// damaged, and the pixel limit.

#include "RasterTestSupport.h"
#include "tests/support/JpegData.h"
#include "tests/support/TempDir.h"

#include "host/Results.h"
#include "siblings/pdf/raster/ImageDecoder.h"
#include "support/ColourTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace Pixmora::Kernel::Testing {
namespace {

using Testing::PrintTo;
using Rows = std::vector<std::vector<uint8_t>>;

// What one decoding gave: DecodeImage's result, the shape ShapeOf announced for the same plan, and
// the rows in the order in which the sink received them.
struct Outcome {
    int32_t result = 0;
    DecodedShape shape;
    Rows rows;
};

// The program text in front of the data; the data follows its last token.
const std::string kProgram = "%!PS\n10 10 8 [10 0 0 -10 0 10] currentfile image";

// A plan for `width` x `height` samples read straight from the file after the image operator.
ImagePlan PlanOf(uint32_t width, uint32_t height, int bits, ColorSpace space) {
    // A valid, upright plan that the tests then change. The single source keeps its defaults,
    // which read the file directly without filters. The offset points just behind the token
    // `image`, so the decoder still has to pass the separator that DecodeData puts there.
    ImagePlan plan;
    plan.width = width;
    plan.height = height;
    plan.bitsPerComponent = bits;
    plan.space = space;
    plan.sources.resize(1);
    plan.dataOffset = kProgram.size();
    return plan;
}

// Decodes `data` (put after the program and one space) as `plan` says, every row kept.
Outcome DecodeData(const ImagePlan& plan, const std::vector<uint8_t>& data,
                   uint64_t maxPixels = uint64_t{1} << 28, const char* separator = " ") {
    Outcome o;
    // The shape is asked for first and without a reader, so that the checks below can hold what
    // DecodeImage does against what was announced.
    const int32_t shapeResult = ShapeOf(plan, maxPixels, o.shape);
    PlanFile file(Concat(Text(kProgram + separator), data));
    auto reader = file.Reader();
    o.result = DecodeImage(plan, reader, maxPixels, [&](uint32_t row, std::span<const uint8_t> b) {
        // Rows have to arrive from 0 upwards without gaps, also for turned pictures. The number of
        // rows kept so far is the index expected next.
        EXPECT_EQ(row, o.rows.size());
        o.rows.emplace_back(b.begin(), b.end());
        return RESULT_SUCCESS;
    });
    if (shapeResult != RESULT_SUCCESS) {
        // A plan ShapeOf refuses is refused the same way before anything is read.
        EXPECT_EQ(o.result, shapeResult);
        EXPECT_TRUE(o.rows.empty());
    } else if (o.result == RESULT_SUCCESS) {
        EXPECT_EQ(o.rows.size(), o.shape.height);
        for (const auto& row : o.rows) {
            // Rows are packed to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
            EXPECT_EQ(row.size(), (uint64_t{o.shape.width} * uint32_t(o.shape.bits) + 7) / 8);
        }
    }
    return o;
}

// Takes ints so that tables can mix numbers and characters without casts. Each value is cut to its
// low 8 bits.
std::vector<uint8_t> B(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int x : v) {
        out.push_back(static_cast<uint8_t>(x));
    }
    return out;
}

// The rows DecodeImage gives for `plan` over a whole file a tool wrote.
int32_t DecodeFile(const ImagePlan& plan, const std::vector<uint8_t>& file, Rows& rows) {
    // The limit of 2^20 pixels is far above the tools' pictures, the largest of which has 40 x 24
    // = 960. Rows are appended, so the caller starts with an empty vector.
    PlanFile planFile(file);
    auto reader = planFile.Reader();
    return DecodeImage(plan, reader, 1u << 20, [&](uint32_t, std::span<const uint8_t> b) {
        rows.emplace_back(b.begin(), b.end());
        return RESULT_SUCCESS;
    });
}

std::vector<uint8_t> Joined(const Rows& rows) {
    std::vector<uint8_t> all;
    for (const auto& row : rows) {
        all.insert(all.end(), row.begin(), row.end());
    }
    return all;
}

// Each row is its `rowBytes` of `pixels`, and there are no more rows than that.
void ExpectRowsOf(const Rows& rows, const std::vector<uint8_t>& pixels, size_t rowBytes) {
    // `rowBytes` must not be zero. The assertion also keeps the loop from running past the end of
    // `pixels`.
    ASSERT_EQ(rows.size(), pixels.size() / rowBytes);
    for (size_t y = 0; y < rows.size(); ++y) {
        const auto start = pixels.begin() + ptrdiff_t(y * rowBytes);
        EXPECT_EQ(rows[y], std::vector<uint8_t>(start, start + ptrdiff_t(rowBytes))) << "row " << y;
    }
}

// ---- Unpacking: one row of each kind of sample.

ImageSource ProcedureSource(SourceKind kind, uint32_t chunk) {
    // `chunk` is the length of the PostScript string in decoded bytes; a hexadecimal string of 3
    // takes 6 digits from the file.
    ImageSource s;
    s.kind = kind;
    s.chunkBytes = chunk;
    return s;
}

// One procedure a component, each reading a row of its plane.
ImagePlan PlanarOf(ImagePlan plan) {
    // The width serves as the string length, which is a row only while a sample is one byte, so
    // this fits plans of 8 bits.
    plan.sources.assign(3, ProcedureSource(SourceKind::ReadString, plan.width));
    return plan;
}

// `bits` is the depth of the delivered pixels: 1, 8 or 24. `palette` holds RGB triples, also for a
// grey or CMYK base, and is empty when the picture has none.
struct UnpackCase {
    const char* what;
    ImagePlan plan;
    std::vector<uint8_t> data;
    int bits;
    std::vector<uint8_t> row;
    std::vector<uint8_t> palette;
};

// The numbers are a minimum and a maximum for each component. As many are copied as are given, so
// the caller passes two per component: 2 for grey and Indexed, 6 for RGB, 8 for CMYK.
ImagePlan WithDecode(ImagePlan plan, std::initializer_list<double> decode) {
    plan.hasDecode = true;
    std::copy(decode.begin(), decode.end(), plan.decode.begin());
    return plan;
}

ImagePlan IndexedOf(uint32_t width, int bits, ColorSpace base, int hival,
                    std::vector<uint8_t> lookup) {
    // `lookup` needs hival + 1 entries of as many bytes as the base has components; for RGB and
    // hival 2 that is 9. A shorter table makes the plan a format error.
    ImagePlan plan = PlanOf(width, 1, bits, ColorSpace::Indexed);
    plan.base = base;
    plan.hival = hival;
    plan.lookup = std::move(lookup);
    return plan;
}

// A mask has samples of 1 bit. `paints` names the bit value that takes the colour, true for ones;
// the other value leaves the page white.
ImagePlan MaskOf(uint32_t width, bool paints, std::array<uint8_t, 3> color) {
    ImagePlan plan = PlanOf(width, 1, 1, ColorSpace::Gray);
    plan.mask = true;
    plan.maskPaints = paints;
    plan.maskColor = color;
    return plan;
}

class Unpack : public testing::TestWithParam<UnpackCase> {};

TEST_P(Unpack, DeliversTheRow) {
    const UnpackCase& c = GetParam();
    const Outcome o = DecodeData(c.plan, c.data);
    ASSERT_EQ(o.result, RESULT_SUCCESS);
    EXPECT_EQ(o.shape.bits, c.bits);
    EXPECT_EQ(o.shape.palette, c.palette);
    ASSERT_EQ(o.rows.size(), 1u);
    // The whole bytes are compared, unused bits included: for "grey 1, Decode [1 0] inverts" the
    // last 6 bits of 0x40 come out inverted as well, giving 0xBF.
    EXPECT_EQ(o.rows[0], c.row);
}

// Samples are scaled to 0..255 and rounded. Under Decode [0.2 0.6] the sample 128 becomes 0.2 +
// 0.4 x 128 / 255 = 0.4008, which is 102. At 16 bits 257 steps make one level, so 0x0080 (0.498)
// gives 0 and 0x0081 (0.502) gives 1. 0x1B holds the 2-bit samples 0, 1, 2, 3. In 1-bit results a
// one is white, so a black mask that paints ones inverts its data: 0xC3 becomes 0x3C.
const UnpackCase kUnpackCases[] = {
    {"grey 8", PlanOf(3, 1, 8, ColorSpace::Gray), B({0, 128, 255}), 8, B({0, 128, 255}), {}},
    {"grey 8, Decode [1 0]",
     WithDecode(PlanOf(3, 1, 8, ColorSpace::Gray), {1, 0}),
     B({0, 128, 255}),
     8,
     B({255, 127, 0}),
     {}},
    {"grey 8, Decode [0.2 0.6]",
     WithDecode(PlanOf(3, 1, 8, ColorSpace::Gray), {0.2, 0.6}),
     B({0, 128, 255}),
     8,
     B({51, 102, 153}),
     {}},
    {"grey 1 stays 1 bit",
     PlanOf(10, 1, 1, ColorSpace::Gray),
     B({0xB0, 0x40}),
     1,
     B({0xB0, 0x40}),
     {}},
    {"grey 1, Decode [1 0] inverts",
     WithDecode(PlanOf(10, 1, 1, ColorSpace::Gray), {1, 0}),
     B({0xB0, 0x40}),
     1,
     B({0x4F, 0xBF}),
     {}},
    {"grey 1, other Decode: 8 bits",
     WithDecode(PlanOf(2, 1, 1, ColorSpace::Gray), {0, 0.5}),
     B({0x40}),
     8,
     B({0, 128}),
     {}},
    {"grey 2", PlanOf(4, 1, 2, ColorSpace::Gray), B({0x1B}), 8, B({0, 85, 170, 255}), {}},
    {"grey 4, row padded",
     PlanOf(3, 1, 4, ColorSpace::Gray),
     B({0x0F, 0x80}),
     8,
     B({0, 255, 136}),
     {}},
    {"grey 12 rounds to nearest",
     PlanOf(3, 1, 12, ColorSpace::Gray),
     B({0xFF, 0xF8, 0x00, 0x00, 0x80}),
     8,
     B({255, 128, 0}),
     {}},
    {"grey 16 rounds to nearest",
     PlanOf(3, 1, 16, ColorSpace::Gray),
     B({0x80, 0x00, 0x00, 0x80, 0x00, 0x81}),
     8,
     B({128, 0, 1}),
     {}},
    {"RGB 8",
     PlanOf(2, 1, 8, ColorSpace::Rgb),
     B({1, 2, 3, 4, 5, 6}),
     24,
     B({1, 2, 3, 4, 5, 6}),
     {}},
    {"RGB 8, a plane a component",
     PlanarOf(PlanOf(2, 1, 8, ColorSpace::Rgb)),
     B({1, 2, 3, 4, 5, 6}),
     24,
     B({1, 3, 5, 2, 4, 6}),
     {}},
    {"RGB 8, a plane a component, green inverted",
     WithDecode(PlanarOf(PlanOf(2, 1, 8, ColorSpace::Rgb)), {0, 1, 1, 0, 0, 1}),
     B({1, 2, 3, 4, 5, 6}),
     24,
     B({1, 252, 5, 2, 251, 6}),
     {}},
    {"RGB 4, a Decode per component",
     WithDecode(PlanOf(2, 1, 4, ColorSpace::Rgb), {0, 1, 1, 0, 0.5, 1}),
     B({0xF0, 0x00, 0xF0}),
     24,
     B({255, 255, 128, 0, 0, 128}),
     {}},
    {"CMYK 8 to RGB",
     PlanOf(4, 1, 8, ColorSpace::Cmyk),
     B({0, 0, 0, 0, 255, 0, 0, 0, 100, 0, 0, 100, 0, 0, 0, 255}),
     24,
     // gs's pixels for these samples.
     B({255, 255, 255, 0, 174, 239, 97, 147, 169, 35, 31, 32}),
     {}},
    {"CMYK 16",
     PlanOf(1, 1, 16, ColorSpace::Cmyk),
     B({0x80, 0, 0, 0, 0xFF, 0xFF, 0, 0x81}),
     24,
     B({140, 197, 63}), // (128, 0, 255, 1) after the tables
     {}},
    {"CMYK inverted by Decode",
     WithDecode(PlanOf(1, 1, 8, ColorSpace::Cmyk), {1, 0, 1, 0, 1, 0, 1, 0}),
     B({255, 255, 255, 155}),
     24,
     B({169, 171, 173}),
     {}},
    {"Indexed RGB, samples past hival clamp",
     IndexedOf(4, 2, ColorSpace::Rgb, 2, B({10, 20, 30, 40, 50, 60, 70, 80, 90})), B({0x1B}), 8,
     B({0, 1, 2, 2}), B({10, 20, 30, 40, 50, 60, 70, 80, 90})},
    {"Indexed grey", IndexedOf(2, 8, ColorSpace::Gray, 1, B({7, 200})), B({1, 0}), 8, B({1, 0}),
     B({7, 7, 7, 200, 200, 200})},
    {"Indexed CMYK: the palette in RGB", IndexedOf(1, 8, ColorSpace::Cmyk, 0, B({0, 100, 255, 50})),
     B({0}), 8, B({0}), B({207, 140, 19})},
    {"Indexed, Decode [3 0]",
     WithDecode(IndexedOf(4, 2, ColorSpace::Gray, 3, B({0, 1, 2, 3})), {3, 0}), B({0x1B}), 8,
     B({3, 2, 1, 0}), B({0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3})},
    {"mask: black paints the ones", MaskOf(8, true, {0, 0, 0}), B({0xC3}), 1, B({0x3C}), {}},
    {"mask: black paints the zeros", MaskOf(8, false, {0, 0, 0}), B({0xC3}), 1, B({0xC3}), {}},
    {"mask: white paints nothing visible",
     MaskOf(8, true, {255, 255, 255}),
     B({0xC3}),
     1,
     B({0xFF}),
     {}},
    {"mask: grey", MaskOf(3, true, {128, 128, 128}), B({0xA0}), 8, B({128, 255, 128}), {}},
    {"mask: colour",
     MaskOf(2, true, {200, 10, 20}),
     B({0x40}),
     24,
     B({255, 255, 255, 200, 10, 20}),
     {}},
};

INSTANTIATE_TEST_SUITE_P(Raster, Unpack, testing::ValuesIn(kUnpackCases));

// ---- Plans that make no sense, and plans past the limit.

struct PlanCase {
    const char* what;
    // Applied to a plan that is valid as it stands, so the result belongs to this change.
    std::function<void(ImagePlan&)> change;
    // Expected from ShapeOf and from DecodeImage alike.
    int32_t result;
};

class BadPlan : public testing::TestWithParam<PlanCase> {};

TEST_P(BadPlan, IsRefusedBeforeAnyRow) {
    const PlanCase& c = GetParam();
    ImagePlan plan = PlanOf(4, 4, 8, ColorSpace::Rgb);
    c.change(plan);
    DecodedShape shape;
    EXPECT_EQ(ShapeOf(plan, 1000, shape), c.result);
    // 100 bytes are more than the 4 x 4 x 3 = 48 the unchanged plan needs, so an unfiltered plan
    // accepted by mistake would have data to make rows from, and the counter would show it.
    PlanFile file(Concat(Text(kProgram + " "), std::vector<uint8_t>(100, 7)));
    auto reader = file.Reader();
    int rows = 0;
    EXPECT_EQ(DecodeImage(plan, reader, 1000,
                          [&](uint32_t, std::span<const uint8_t>) {
                              ++rows;
                              return RESULT_SUCCESS;
                          }),
              c.result);
    EXPECT_EQ(rows, 0);
}

// Plans that contradict themselves are format errors; well-formed ones that are too large answer
// RESULT_NO_MEMORY. The limit in this test is 1000 pixels, so 1001 x 1 is past it by one.
const PlanCase kPlanCases[] = {
    {"no width", [](ImagePlan& p) { p.width = 0; }, RESULT_FORMAT},
    {"no height", [](ImagePlan& p) { p.height = 0; }, RESULT_FORMAT},
    {"3 bits", [](ImagePlan& p) { p.bitsPerComponent = 3; }, RESULT_FORMAT},
    {"a turn of 45 degrees", [](ImagePlan& p) { p.placement.rotation = 45; }, RESULT_FORMAT},
    {"no source", [](ImagePlan& p) { p.sources.clear(); }, RESULT_FORMAT},
    {"two sources for three components", [](ImagePlan& p) { p.sources.resize(2); }, RESULT_FORMAT},
    {"a file per component", [](ImagePlan& p) { p.sources.resize(3); }, RESULT_FORMAT},
    {"procedures of different string lengths",
     [](ImagePlan& p) {
         // Each length would be allowed alone; it is the 5 beside the two 4s that is refused.
         p.sources = {ProcedureSource(SourceKind::ReadString, 4),
                      ProcedureSource(SourceKind::ReadString, 4),
                      ProcedureSource(SourceKind::ReadString, 5)};
     },
     RESULT_FORMAT},
    {"procedures of different kinds",
     [](ImagePlan& p) {
         p.sources = {ProcedureSource(SourceKind::ReadString, 4),
                      ProcedureSource(SourceKind::ReadHexString, 4),
                      ProcedureSource(SourceKind::ReadString, 4)};
     },
     RESULT_FORMAT},
    {"an empty string",
     [](ImagePlan& p) { p.sources = {ProcedureSource(SourceKind::ReadString, 0)}; }, RESULT_FORMAT},
    {"a string longer than PostScript allows",
     [](ImagePlan& p) { p.sources = {ProcedureSource(SourceKind::ReadString, 65536)}; },
     RESULT_FORMAT},
    {"a Decode that is not a number",
     [](ImagePlan& p) {
         // The flag is set along with the number, so that the Decode array is in use.
         p.hasDecode = true;
         p.decode[3] = std::numeric_limits<double>::quiet_NaN();
     },
     RESULT_FORMAT},
    {"Indexed with a short lookup",
     [](ImagePlan& p) {
         p.space = ColorSpace::Indexed;
         p.base = ColorSpace::Rgb;
         p.hival = 3;
         // Four RGB entries need 12 bytes; 11 leave the last one without its blue.
         p.lookup.assign(11, 0);
     },
     RESULT_FORMAT},
    {"Indexed past 255",
     [](ImagePlan& p) {
         p.space = ColorSpace::Indexed;
         p.hival = 256;
         // 257 bytes are one for each index from 0 to 256, so a base of one component would have
         // its full table.
         p.lookup.assign(257, 0);
     },
     RESULT_FORMAT},
    {"Indexed on 12 bits",
     [](ImagePlan& p) {
         p.space = ColorSpace::Indexed;
         p.bitsPerComponent = 12;
         p.lookup.assign(1, 0);
     },
     RESULT_FORMAT},
    {"a mask of 8 bits", [](ImagePlan& p) { p.mask = true; }, RESULT_FORMAT},
    {"a predictor that does not exist",
     [](ImagePlan& p) {
         // The predictors that exist are 1 for none, 2 for TIFF's and 10 to 15 for PNG's.
         p.sources[0].filters = {FilterStep{FilterKind::Flate, 5}};
     },
     RESULT_FORMAT},
    {"a predictor of no columns",
     [](ImagePlan& p) {
         // The columns are the last number, and zero of them would make a predictor row without
         // samples.
         p.sources[0].filters = {FilterStep{FilterKind::Lzw, 12, 3, 8, 0}};
     },
     RESULT_FORMAT},
    {"a predictor row of gigabytes",
     [](ImagePlan& p) {
         // 32 colours of 16 bits in 2^30 columns are 2^39 bits, a row of 64 GiB that a predictor
         // would have to hold.
         p.sources[0].filters = {FilterStep{FilterKind::Flate, 2, 32, 16, 1 << 30}};
     },
     RESULT_FORMAT},
    {"LZW's early change of 2",
     [](ImagePlan& p) {
         // The last number is the early change, for which LZW knows 0 and 1.
         p.sources[0].filters = {FilterStep{FilterKind::Lzw, 1, 1, 8, 1, 2}};
     },
     RESULT_FORMAT},
    {"nine filters", [](ImagePlan& p) { p.sources[0].filters.resize(9); }, RESULT_FORMAT},
    {"past the pixel limit",
     [](ImagePlan& p) {
         p.width = 1001;
         p.height = 1;
     },
     RESULT_NO_MEMORY},
    {"a width and height that overflow",
     [](ImagePlan& p) {
         // In 32 bits the product of these two would wrap to 1 and pass the limit.
         p.width = 0xFFFFFFFFu;
         p.height = 0xFFFFFFFFu;
     },
     RESULT_NO_MEMORY},
};

INSTANTIATE_TEST_SUITE_P(Raster, BadPlan, testing::ValuesIn(kPlanCases));

TEST(RasterLimits, HugePicturesAreRefusedWhateverTheLimit) {
    // The kernel's limit may be set very high; the held picture must still be addressable.
    ImagePlan plan = PlanOf(0xFFFFFFFFu, 0xFFFFFFFFu, 16, ColorSpace::Cmyk);
    // A quarter turn needs the last row of the data for the first pixel of the page, so the
    // picture has to be held before a row can be delivered.
    plan.placement.rotation = 90;
    DecodedShape shape;
    // The pixel count, 2^64 - 2^33 + 1, still fits 64 bits and lies below the limit given here. At
    // 4 components of 16 bits it would be 8 bytes a pixel, which no longer fits, so the refusal
    // cannot come from the pixel limit alone.
    EXPECT_EQ(ShapeOf(plan, std::numeric_limits<uint64_t>::max(), shape), RESULT_NO_MEMORY);
    const Outcome o = DecodeData(plan, {}, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(o.result, RESULT_NO_MEMORY);
    EXPECT_TRUE(o.rows.empty());
}

TEST(RasterLimits, ABombCostsOnlyThePicture) {
    ImagePlan plan = PlanOf(16, 16, 8, ColorSpace::Gray);
    plan.sources[0].filters = {FilterStep{FilterKind::Flate}};
    // 64 MiB of almost nothing but zeros, which deflate to a small fraction of that; the picture
    // takes 256 bytes of them.
    std::vector<uint8_t> plain(size_t{64} << 20, 0);
    std::fill_n(plain.begin(), 16, uint8_t{9});
    const Outcome o = DecodeData(plan, Deflated(plain));
    ASSERT_EQ(o.result, RESULT_SUCCESS);
    ASSERT_EQ(o.rows.size(), 16u);
    EXPECT_EQ(o.rows[0], std::vector<uint8_t>(16, 9));
    // Zeros show that the last row came from the data; a row the data did not reach would be
    // white, 255.
    EXPECT_EQ(o.rows[15], std::vector<uint8_t>(16, 0));
}

// ---- Placement: a small picture that looks different every way it is turned.

struct TurnCase {
    // Clockwise degrees. The picture is mirrored left to right first and turned afterwards, and
    // the order matters for the quarter turns: 1 2 3 / 4 5 6 mirrored and turned by 90 starts with
    // 6 3, whereas turning it first would give 1 4.
    int rotation;
    bool mirrored;
    Rows rows;
};

void PrintTo(const TurnCase& c, std::ostream* os) {
    *os << c.rotation << (c.mirrored ? " mirrored" : "");
}

class Turn : public testing::TestWithParam<TurnCase> {};

// 3 x 2 of grey levels 1 2 3 / 4 5 6, as 8-bit grey, as 1-bit (level 1, 3, 5 white) and RGB.
TEST_P(Turn, PutsEveryPixelWhereThePageShowsIt) {
    const TurnCase& c = GetParam();
    ImagePlan plan = PlanOf(3, 2, 8, ColorSpace::Gray);
    plan.placement = {c.rotation, c.mirrored};
    const Outcome grey = DecodeData(plan, B({1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(grey.result, RESULT_SUCCESS);
    EXPECT_EQ(grey.rows, c.rows);
    // Quarter turns swap the sides, so the 3 x 2 picture becomes 2 x 3.
    const bool turned = c.rotation == 90 || c.rotation == 270;
    EXPECT_EQ(grey.shape.width, turned ? 2u : 3u);
    EXPECT_EQ(grey.shape.height, turned ? 3u : 2u);

    // The same picture as bits: odd levels white.
    ImagePlan bits = PlanOf(3, 2, 1, ColorSpace::Gray);
    bits.placement = plan.placement;
    // 0xA0 begins with the bits 101 for levels 1, 2, 3 and 0x40 with 010 for levels 4, 5, 6, each
    // row in a byte of its own.
    const Outcome b = DecodeData(bits, B({0xA0, 0x40}));
    ASSERT_EQ(b.result, RESULT_SUCCESS);
    ASSERT_EQ(b.rows.size(), c.rows.size());
    for (size_t r = 0; r < c.rows.size(); ++r) {
        uint8_t want = 0;
        for (size_t x = 0; x < c.rows[r].size(); ++x) {
            // Builds the expected byte from the left: pixel 0 is bit 7. The row 4 1 gives 0 and 1,
            // which is 0x40.
            want = static_cast<uint8_t>(want | (c.rows[r][x] % 2) << (7 - x));
        }
        ASSERT_EQ(b.rows[r].size(), 1u);
        // Bits past the row's width are not the picture's.
        const auto used = static_cast<uint8_t>(0xFF << (8 - c.rows[r].size()));
        // For a row of two pixels the mask is 0xC0, for one of three 0xE0.
        EXPECT_EQ(b.rows[r][0] & used, want) << "row " << r;
    }

    // And in colour: each pixel (level, 10 x level, 100 + level).
    ImagePlan rgb = PlanOf(3, 2, 8, ColorSpace::Rgb);
    rgb.placement = plan.placement;
    std::vector<uint8_t> data;
    for (int v = 1; v <= 6; ++v) {
        // The three components differ in every pixel, so a turn that moved bytes instead of whole
        // pixels, or swapped components, would show.
        data.insert(data.end(), {uint8_t(v), uint8_t(10 * v), uint8_t(100 + v)});
    }
    const Outcome colour = DecodeData(rgb, data);
    ASSERT_EQ(colour.result, RESULT_SUCCESS);
    ASSERT_EQ(colour.rows.size(), c.rows.size());
    for (size_t r = 0; r < c.rows.size(); ++r) {
        std::vector<uint8_t> want;
        for (uint8_t v : c.rows[r]) {
            want.insert(want.end(), {v, uint8_t(10 * v), uint8_t(100 + v)});
        }
        EXPECT_EQ(colour.rows[r], want) << "row " << r;
    }
}

const TurnCase kTurnCases[] = {
    {0, false, {B({1, 2, 3}), B({4, 5, 6})}},        {0, true, {B({3, 2, 1}), B({6, 5, 4})}},
    {90, false, {B({4, 1}), B({5, 2}), B({6, 3})}},  {90, true, {B({6, 3}), B({5, 2}), B({4, 1})}},
    {180, false, {B({6, 5, 4}), B({3, 2, 1})}},      {180, true, {B({4, 5, 6}), B({1, 2, 3})}},
    {270, false, {B({3, 6}), B({2, 5}), B({1, 4})}}, {270, true, {B({1, 4}), B({2, 5}), B({3, 6})}},
};

INSTANTIATE_TEST_SUITE_P(Raster, Turn, testing::ValuesIn(kTurnCases));

// ---- Data that ends early, is damaged, or is refused by the sink.

// The interpreter paints the rows that arrive whole; the page stays white from the row where the
// data ends (a row cut short is not painted either).
TEST(RasterData, RowsFromWhereTheDataEndsAreThePagesWhite) {
    const std::vector<uint8_t> white(4, 255);
    ImagePlan plan = PlanOf(4, 4, 8, ColorSpace::Gray);
    // Six bytes are one whole row and half of the second, whose 5 and 6 are dropped.
    const Outcome o = DecodeData(plan, B({1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(o.result, RESULT_SUCCESS);
    EXPECT_EQ(o.rows, (Rows{B({1, 2, 3, 4}), white, white, white}));

    plan.placement.rotation = 180;
    const Outcome turned = DecodeData(plan, B({1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(turned.result, RESULT_SUCCESS);
    // After a half turn the first row of data is the page's last, so the white rows come first.
    EXPECT_EQ(turned.rows, (Rows{white, white, white, B({4, 3, 2, 1})}));

    // A palette's white is its white entry, or the entry after its last.
    ImagePlan indexed = PlanOf(2, 2, 8, ColorSpace::Indexed);
    indexed.base = ColorSpace::Gray;
    indexed.hival = 1;
    indexed.lookup = B({0, 128});
    const Outcome cut = DecodeData(indexed, B({1, 0, 1}));
    ASSERT_EQ(cut.result, RESULT_SUCCESS);
    // Neither entry is white, so index 2, one past the last entry, stands for the bare page.
    EXPECT_EQ(cut.shape.unpainted, 2);
    EXPECT_EQ(cut.rows, (Rows{B({1, 0}), B({2, 2})}));
    indexed.lookup = B({255, 128});
    // Now entry 0 is white itself and is used, so no further entry is needed.
    EXPECT_EQ(DecodeData(indexed, B({1, 0, 1})).rows, (Rows{B({1, 0}), B({0, 0})}));

    // A palette with a white entry shows it; a full one without white cannot show it.
    ImagePlan wide = PlanOf(4, 2, 8, ColorSpace::Indexed);
    wide.base = ColorSpace::Gray;
    wide.hival = 1;
    wide.lookup = {0, 255};
    // Five bytes leave the second row one sample long, and it is shown in index 1, the white
    // entry.
    const Outcome shown = DecodeData(wide, B({0, 1, 0, 1, 1}));
    ASSERT_EQ(shown.result, RESULT_SUCCESS);
    EXPECT_EQ(shown.rows, (Rows{B({0, 1, 0, 1}), B({1, 1, 1, 1})}));
    wide.hival = 255;
    wide.lookup.assign(256, 0);
    // With 256 entries, none of them white, an 8-bit index has no value left for the bare page, so
    // cut data cannot be shown.
    EXPECT_EQ(DecodeData(wide, B({0, 1, 0, 1, 1})).result, RESULT_FORMAT);
}

TEST(RasterData, DamageIsAFormatError) {
    ImagePlan plan = PlanOf(4, 4, 8, ColorSpace::Gray);
    plan.sources[0].filters = {FilterStep{FilterKind::Flate}};
    std::vector<uint8_t> data = Deflated(Pattern(16));
    // The first two bytes are zlib's header; the damage is done behind them, in the compressed
    // data itself.
    data[3] ^= 0x55;
    data[4] ^= 0xFF;
    EXPECT_EQ(DecodeData(plan, data).result, RESULT_FORMAT);

    plan.sources[0].filters = {FilterStep{FilterKind::AsciiHex}};
    // The hexadecimal filter rejects the x, where a readhexstring procedure would pass over it.
    // Damage differs from data that merely stops: that succeeds with white rows.
    EXPECT_EQ(DecodeData(plan, Text("0102030405060708090a0b0c0d0e0fxx>")).result, RESULT_FORMAT);
}

TEST(RasterData, TheSinksAnswerEndsTheDecoding) {
    // Rotation 0 and a quarter turn are both tried, since a turned picture cannot be delivered as
    // its data arrives.
    for (int rotation : {0, 90}) {
        ImagePlan plan = PlanOf(2, 3, 8, ColorSpace::Gray);
        plan.placement.rotation = rotation;
        PlanFile file(Concat(Text(kProgram + " "), B({1, 2, 3, 4, 5, 6})));
        auto reader = file.Reader();
        int rows = 0;
        EXPECT_EQ(DecodeImage(plan, reader, 100,
                              [&](uint32_t row, std::span<const uint8_t>) {
                                  ++rows;
                                  // The sink's own code has to come back unchanged as the result
                                  // of DecodeImage. Upright there are three rows, so a count of
                                  // two shows that the third was not offered.
                                  return row == 1 ? RESULT_FILE_READ : RESULT_SUCCESS;
                              }),
                  RESULT_FILE_READ);
        EXPECT_EQ(rows, 2) << rotation;
    }
}

TEST(RasterData, DataAfterAReadlineKeepsItsFirstByte) {
    ImagePlan plan = PlanOf(3, 1, 8, ColorSpace::Gray);
    // The offset already lies behind the line feed, and the flag says that no separator follows.
    // With the flag left on, the space that begins the data could be taken for one.
    plan.dataOffset = kProgram.size() + 1;
    plan.dataFollowsToken = false;
    const Outcome o = DecodeData(plan, B({' ', 1, 2}), 100, "\n");
    ASSERT_EQ(o.result, RESULT_SUCCESS);
    EXPECT_EQ(o.rows, Rows{B({' ', 1, 2})});
}

TEST(RasterData, BinaryDataAfterCrLf) {
    // The token ends at CR LF; the data's first byte is itself a line feed.
    const ImagePlan plan = PlanOf(3, 1, 8, ColorSpace::Gray);
    // The CR LF counts as one separator. Skipping all white space would swallow the data's line
    // feed too, leaving two bytes of three and a white row.
    const Outcome o = DecodeData(plan, B({'\n', 0, 200}), 100, "\r\n");
    ASSERT_EQ(o.result, RESULT_SUCCESS);
    EXPECT_EQ(o.rows, Rows{B({'\n', 0, 200})});
}

// ---- Sources: procedures and chains of filters.

TEST(RasterSources, HexStringsAndRawStrings) {
    ImagePlan plan = PlanOf(3, 2, 8, ColorSpace::Gray);
    plan.sources = {ProcedureSource(SourceKind::ReadHexString, 3)};
    // readhexstring passes over anything that is not a digit, `>` included.
    Outcome o = DecodeData(plan, Text("010203\n% 04>05\r\n06 showpage"));
    ASSERT_EQ(o.result, RESULT_SUCCESS);
    EXPECT_EQ(o.rows, (Rows{B({1, 2, 3}), B({4, 5, 6})}));

    plan.sources = {ProcedureSource(SourceKind::ReadString, 4)};
    // Strings of 4 bytes do not line up with rows of 3, and the second string gets only 5, 4 and
    // 3. Its bytes count all the same: the second row is 6, 5, 4.
    o = DecodeData(plan, B({9, 8, 7, 6, 5, 4, 3}));
    ASSERT_EQ(o.result, RESULT_SUCCESS);
    EXPECT_EQ(o.rows, (Rows{B({9, 8, 7}), B({6, 5, 4})}));
}

TEST(RasterSources, OneProcedurePerComponentTakesStringsInTurn) {
    // 3 x 2 RGB: planes R = 10..15, G = 20..25, B = 30..35, read by three procedures of 2-byte
    // strings, which do not line up with the rows: R0-1 G0-1 B0-1 R2-3 G2-3 B2-3 R4-5 G4-5 B4-5.
    ImagePlan plan = PlanOf(3, 2, 8, ColorSpace::Rgb);
    for (SourceKind kind : {SourceKind::ReadString, SourceKind::ReadHexString}) {
        plan.sources.assign(3, ProcedureSource(kind, 2));
        std::vector<uint8_t> file;
        for (int round = 0; round < 3; ++round) {
            for (int c = 0; c < 3; ++c) {
                // Each round writes samples 2 x round and 2 x round + 1 of one plane: in round 1
                // the green procedure gives 22 and 23.
                for (int i = round * 2; i < round * 2 + 2; ++i) {
                    file.push_back(static_cast<uint8_t>(10 * (c + 1) + i));
                }
            }
        }
        // A string of 2 bytes takes 4 digits in the hexadecimal form. The cut below removes that
        // many characters from the end, so the text must end in digits.
        const size_t lastString = kind == SourceKind::ReadHexString ? 4 : 2;
        if (kind == SourceKind::ReadHexString) {
            file = HexText(file, 8, "");
        }
        const Outcome o = DecodeData(plan, file);
        ASSERT_EQ(o.result, RESULT_SUCCESS);
        EXPECT_EQ(o.rows, (Rows{B({10, 20, 30, 11, 21, 31, 12, 22, 32}),
                                B({13, 23, 33, 14, 24, 34, 15, 25, 35})}));
        // Without the blue procedure's last string: its row never arrives whole.
        file.resize(file.size() - lastString);
        const Outcome cut = DecodeData(plan, file);
        ASSERT_EQ(cut.result, RESULT_SUCCESS);
        EXPECT_EQ(cut.rows,
                  (Rows{B({10, 20, 30, 11, 21, 31, 12, 22, 32}), std::vector<uint8_t>(9, 255)}));
    }
}

TEST(RasterSources, ChainsFromTheFile) {
    const uint32_t w = 37;
    const uint32_t h = 23;
    // 37 x 3 = 111 bytes a row and 2553 in all, sizes that do not fall on the boundaries of
    // filters or strings.
    const std::vector<uint8_t> pixels = Pattern(size_t(w) * h * 3, 17);
    ImagePlan plan = PlanOf(w, h, 8, ColorSpace::Rgb);
    Rows want;
    for (uint32_t y = 0; y < h; ++y) {
        want.emplace_back(pixels.begin() + ptrdiff_t(y * w * 3),
                          pixels.begin() + ptrdiff_t((y + 1) * w * 3));
    }
    {
        // ASCII85 over Flate with PNG's predictor, as PDF-minded writers make it.
        FilterStep flate{FilterKind::Flate, 15, 3, 8, int(w)};
        // The filters are listed in decoding order, so the data is built the other way round:
        // deflated first, then written as ASCII85. The predictor's 3 colours, 8 bits and `w`
        // columns must match the picture.
        plan.sources[0].filters = {FilterStep{FilterKind::Ascii85}, flate};
        std::vector<uint8_t> filtered;
        for (uint32_t y = 0; y < h; ++y) {
            // Type 0 means that the row is stored as it is, which makes each row 1 + 111 bytes
            // before deflating.
            filtered.push_back(0);
            filtered.insert(filtered.end(), want[y].begin(), want[y].end());
        }
        const Outcome o = DecodeData(plan, Ascii85Text(Deflated(filtered)));
        ASSERT_EQ(o.result, RESULT_SUCCESS);
        EXPECT_EQ(o.rows, want);
    }
    {
        plan.sources[0].filters = {FilterStep{FilterKind::AsciiHex},
                                   FilterStep{FilterKind::RunLength}};
        const Outcome o = DecodeData(plan, HexText(RunLengthData(pixels)));
        ASSERT_EQ(o.result, RESULT_SUCCESS);
        EXPECT_EQ(o.rows, want);
    }
    {
        // A readstring procedure over a filter: the file a program made with `filter` and def.
        plan.sources = {ProcedureSource(SourceKind::ReadString, 100)};
        // The last number is the early change. It has to equal the 0 given to LzwData, because it
        // decides at which code the codes grow by a bit. The strings of 100 bytes cross the rows
        // of 111, and the last one gets only 53.
        plan.sources[0].filters = {FilterStep{FilterKind::Ascii85},
                                   FilterStep{FilterKind::Lzw, 1, 1, 8, 1, 0}};
        const Outcome o = DecodeData(plan, Ascii85Text(LzwData(pixels, 0)));
        ASSERT_EQ(o.result, RESULT_SUCCESS);
        EXPECT_EQ(o.rows, want);
    }
}

TEST(RasterSources, JpegThroughAscii85) {
    // Neither 33 nor 19 is a multiple of 8, so the JPEG has blocks at the right and lower edges
    // that are only partly picture.
    const int w = 33;
    const int h = 19;
    const std::vector<uint8_t> jpeg =
        Pixmora::Tests::JpegOf(Pattern(size_t(w * h * 3), 2), w, h, 3, JCS_RGB);
    ImagePlan plan = PlanOf(w, h, 8, ColorSpace::Rgb);
    plan.sources[0].filters = {FilterStep{FilterKind::Ascii85}, FilterStep{FilterKind::Dct}};
    const Outcome o = DecodeData(plan, Ascii85Text(jpeg));
    ASSERT_EQ(o.result, RESULT_SUCCESS);
    ASSERT_EQ(o.rows.size(), size_t(h));

    // libjpeg's own decoding, row for row.
    size_t y = 0;
    // JPEG does not return the samples it was given, so the reference is libjpeg's decoding of the
    // same stream and not the pattern.
    Pixmora::Tests::LibjpegRows(jpeg, [&](std::span<const uint8_t> row) {
        ASSERT_LT(y, o.rows.size());
        EXPECT_EQ(o.rows[y], std::vector<uint8_t>(row.begin(), row.end())) << "row " << y;
        ++y;
    });
    // The callback checks the rows it is handed; this catches a reference with fewer rows than
    // expected.
    EXPECT_EQ(y, size_t(h));

    // A stream that is not JPEG.
    EXPECT_EQ(DecodeData(plan, Ascii85Text(Text("no JPEG here"))).result, RESULT_FORMAT);
}

// ---- Programs written by netpbm's pnmtops: the plan its program means, made by hand here,
// decodes to the picture it was given.

struct PnmtopsCase {
    const char* what;
    // Pasted into the shell command as it stands, so it may hold several options.
    const char* options;
    bool colour;
    std::vector<FilterStep> filters; // none: its readhexstring procedures
};

class Pnmtops : public testing::TestWithParam<PnmtopsCase> {};

TEST_P(Pnmtops, DecodesItsPicture) {
    if (!HaveTool("pnmtops")) {
        GTEST_SKIP() << "pnmtops (netpbm) is not installed";
    }
    const PnmtopsCase& c = GetParam();
    const uint32_t w = 29;
    const uint32_t h = 11;
    const size_t components = c.colour ? 3 : 1;
    // The size is in bytes: 29 x 11 samples for grey, three times that for colour.
    const std::vector<uint8_t> pixels = Pattern(w * h * components, 23);
    TempDir dir;
    const std::string pnm = dir.File(c.colour ? "in.ppm" : "in.pgm");
    const std::string eps = dir.File("out.eps");
    WritePnm(pnm, w, h, c.colour, pixels);
    ASSERT_TRUE(RunTool("pnmtops -nocenter -noturn " + std::string(c.options) + " " + Quote(pnm) +
                        " > " + Quote(eps)));
    const std::vector<uint8_t> file = ReadBytes(eps);
    const std::string text(file.begin(), file.end());
    // The data follows the line of the token that runs the image operator.
    const size_t matrix = text.find("[ ");
    ASSERT_NE(matrix, std::string::npos);
    // Finds the first line break after the word `image` that follows the matrix. The program's
    // text in front is passed over by starting the search at the matrix.
    const size_t line = text.find('\n', text.find("image", matrix));
    ASSERT_NE(line, std::string::npos);

    ImagePlan plan = PlanOf(w, h, 8, c.colour ? ColorSpace::Rgb : ColorSpace::Gray);
    // The offset is the line break itself, which the decoder passes as the separator before the
    // data.
    plan.dataOffset = line;
    if (c.filters.empty()) {
        // Without filters the program has one procedure a component, each reading a row of its
        // plane; with filters the components come interleaved from one source.
        plan.sources.assign(components, ProcedureSource(SourceKind::ReadHexString, w));
    } else {
        plan.sources[0].filters = c.filters;
    }
    Rows rows;
    ASSERT_EQ(DecodeFile(plan, file, rows), RESULT_SUCCESS);
    ExpectRowsOf(rows, pixels, w * components);
}

// `filters` repeats what the options ask pnmtops for, in decoding order, so the two have to be
// changed together.
const PnmtopsCase kPnmtopsCases[] = {
    {"grey, hexadecimal strings", "", false, {}},
    {"colour, a procedure per component", "", true, {}},
    {"grey, ASCII85 and Flate",
     "-psfilter -ascii85 -flate",
     false,
     {FilterStep{FilterKind::Ascii85}, FilterStep{FilterKind::Flate}}},
    {"colour, ASCII85 and Flate",
     "-psfilter -ascii85 -flate",
     true,
     {FilterStep{FilterKind::Ascii85}, FilterStep{FilterKind::Flate}}},
    {"grey, hexadecimal and RunLength",
     "-psfilter -rle",
     false,
     {FilterStep{FilterKind::AsciiHex}, FilterStep{FilterKind::RunLength}}},
    {"colour, ASCII85 and RunLength",
     "-psfilter -ascii85 -rle",
     true,
     {FilterStep{FilterKind::Ascii85}, FilterStep{FilterKind::RunLength}}},
};

INSTANTIATE_TEST_SUITE_P(Raster, Pnmtops, testing::ValuesIn(kPnmtopsCases));

// ---- Programs written by libtiff's tiff2ps from an RGB TIFF of LZW or Deflate strips with
// TIFF's predictor: level 1's hexadecimal strings, and the strips themselves under ASCII85.

struct Tiff2psCase {
    const char* what;
    const char* compression; // tiffcp's -c
    const char* level;
    // Begins with a line feed, so that it matches at the start of a line and not inside a longer
    // one.
    const char* token; // the token after which the data starts
    // An empty list means hexadecimal strings read by a procedure.
    std::vector<FilterStep> filters;
};

class Tiff2ps : public testing::TestWithParam<Tiff2psCase> {};

TEST_P(Tiff2ps, DecodesItsPicture) {
    if (!HaveTool("tiff2ps") || !HaveTool("tiffcp") || !HaveTool("pnmtotiff")) {
        GTEST_SKIP() << "tiff2ps, tiffcp (libtiff-tools) or pnmtotiff (netpbm) is not installed";
    }
    const Tiff2psCase& c = GetParam();
    const uint32_t w = 23;
    const uint32_t h = 9;
    const std::vector<uint8_t> pixels = Pattern(w * h * 3, 31);
    TempDir dir;
    WritePnm(dir.File("in.ppm"), w, h, true, pixels);
    ASSERT_TRUE(RunTool("pnmtotiff -truecolor " + Quote(dir.File("in.ppm")) + " > " +
                        Quote(dir.File("plain.tif"))));
    ASSERT_TRUE(RunTool("tiffcp -c " + std::string(c.compression) + " " +
                        Quote(dir.File("plain.tif")) + " " + Quote(dir.File("in.tif"))));
    ASSERT_TRUE(RunTool("tiff2ps -e " + std::string(c.level) + " " + Quote(dir.File("in.tif")) +
                        " > " + Quote(dir.File("out.eps"))));
    const std::vector<uint8_t> file = ReadBytes(dir.File("out.eps"));
    const std::string text(file.begin(), file.end());
    // The search starts at ImageMatrix, or at %ImageData where the program has no such key, so
    // that an earlier use of the token is not taken for the one before the data. If neither is
    // there, find starts past the end and the assertion below stops the test.
    const size_t token =
        text.find(c.token, text.find("ImageMatrix") != std::string::npos ? text.find("ImageMatrix")
                                                                         : text.find("%ImageData"));
    ASSERT_NE(token, std::string::npos);

    ImagePlan plan = PlanOf(w, h, 8, ColorSpace::Rgb);
    plan.dataOffset = token + std::strlen(c.token);
    if (c.filters.empty()) {
        // One procedure reads all three components interleaved, so a string of a row is 23 x 3 =
        // 69 bytes.
        plan.sources = {ProcedureSource(SourceKind::ReadHexString, w * 3)};
    } else {
        plan.sources[0].filters = c.filters;
    }
    Rows rows;
    ASSERT_EQ(DecodeFile(plan, file, rows), RESULT_SUCCESS);
    ExpectRowsOf(rows, pixels, w * 3);
}

// Predictor 2 is TIFF's: each sample is stored as its difference from the same component of the
// pixel to its left, over 3 colours of 8 bits.
FilterStep WithPredictor(FilterKind kind, int columns) {
    FilterStep step{kind, 2, 3, 8, columns};
    return step;
}

// The 23 columns are the width in the test and must change with it. The ":2" after the compression
// asks tiffcp for the same predictor that the filter step undoes.
const Tiff2psCase kTiff2psCases[] = {
    {"level 1: hexadecimal strings", "none", "-1", "\nfalse 3 colorimage", {}},
    {"level 2: LZW strips with the TIFF predictor",
     "lzw:2",
     "-2",
     "\nexec",
     {FilterStep{FilterKind::Ascii85}, WithPredictor(FilterKind::Lzw, 23)}},
    {"level 3: Deflate strips with the TIFF predictor",
     "zip:2",
     "-3",
     "\nexec",
     {FilterStep{FilterKind::Ascii85}, WithPredictor(FilterKind::Flate, 23)}},
};

INSTANTIATE_TEST_SUITE_P(Raster, Tiff2ps, testing::ValuesIn(kTiff2psCases));

// ---- Programs written by ImageMagick: the data follows header lines the program reads with
// readline, raw binary through one filter; CMYK inverted, with a Decode array that turns it back.

struct MagickCase {
    const char* what;
    const char* coder; // eps2 or eps3
    const char* compression;
    bool cmyk;
    // Counted in line breaks between DisplayImage and the data. One too few or too many would hand
    // header text to the filter, or cut off the start of the data.
    int headerLines; // after DisplayImage
    FilterKind filter;
    bool lossy;
};

// ImageMagick stores CMYK inverted only in its JPEG streams, yet every CMYK image it writes has
// the Decode array that inverts: gs shows its other CMYK images inverted, and so must this.
bool MagickStoresInverted(const MagickCase& c) {
    // The filter stands in for the format here: Dct is the JPEG stream.
    return c.filter == FilterKind::Dct;
}

class Magick : public testing::TestWithParam<MagickCase> {};

TEST_P(Magick, DecodesItsPicture) {
    if (!HaveTool("convert")) {
        GTEST_SKIP() << "convert (ImageMagick) is not installed";
    }
    const MagickCase& c = GetParam();
    const uint32_t w = 40;
    const uint32_t h = 24;
    // Smooth, so that JPEG keeps it close.
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // The largest values are 6 x 39 = 234, 10 x 23 = 230 and 200, so no component wraps
            // and the picture has no sudden edges.
            pixels.insert(pixels.end(), {uint8_t(6 * x), uint8_t(10 * y), uint8_t(200 - 2 * x)});
        }
    }
    TempDir dir;
    const std::string ppm = dir.File("in.ppm");
    WritePnm(ppm, w, h, true, pixels);
    const std::string space = c.cmyk ? " -colorspace CMYK" : "";
    ASSERT_TRUE(RunTool("convert " + Quote(ppm) + space + " -compress " + c.compression + " " +
                        c.coder + ":" + Quote(dir.File("out.eps"))));
    std::vector<uint8_t> expected = pixels;
    if (c.cmyk) {
        // ImageMagick's own CMYK, through the program's Decode array, shown through the
        // renderer's profiles.
        ASSERT_TRUE(RunTool("convert " + Quote(ppm) + space +
                            " -depth 8 cmyk:" + Quote(dir.File("in.cmyk"))));
        const std::vector<uint8_t> cmyk = ReadBytes(dir.File("in.cmyk"));
        ASSERT_EQ(cmyk.size(), size_t(w) * h * 4);
        const bool inverted = MagickStoresInverted(c);
        std::vector<uint8_t> ink(cmyk.size());
        for (size_t i = 0; i < cmyk.size(); ++i) {
            // The Decode array inverts what is stored. Ink stored inverted comes back as itself;
            // ink stored plainly comes out inverted, so 100 is shown as 155.
            ink[i] = inverted ? cmyk[i] : uint8_t(255 - cmyk[i]);
        }
        // Writes 3 bytes a pixel over the RGB values, which have that same size.
        Codecs::ColourTransform::CmykToRgb({})->Convert(ink.data(), expected.data(), size_t(w) * h);
    }
    const std::vector<uint8_t> file = ReadBytes(dir.File("out.eps"));
    const std::string text(file.begin(), file.end());
    // The line breaks on both sides match the line that runs DisplayImage and not the one that
    // defines it.
    size_t offset = text.find("\nDisplayImage\n");
    ASSERT_NE(offset, std::string::npos);
    offset = text.find('\n', offset + 1);
    // `offset` sits on the line break that ends the DisplayImage line. Each step moves it to the
    // end of the next header line.
    for (int i = 0; i < c.headerLines; ++i) {
        offset = text.find('\n', offset + 1);
    }
    ASSERT_NE(offset, std::string::npos);

    ImagePlan plan = PlanOf(w, h, 8, c.cmyk ? ColorSpace::Cmyk : ColorSpace::Rgb);
    plan.dataOffset = offset + 1;
    // The program has read up to the end of the last header line, so the data starts at exactly
    // this byte. It is binary and may begin with a byte that looks like white space.
    plan.dataFollowsToken = false;
    plan.sources[0].filters = {FilterStep{c.filter}};
    if (c.cmyk) {
        plan = WithDecode(plan, {1, 0, 1, 0, 1, 0, 1, 0});
    }
    Rows rows;
    ASSERT_EQ(DecodeFile(plan, file, rows), RESULT_SUCCESS);
    const std::vector<uint8_t> got = Joined(rows);
    ASSERT_EQ(got.size(), expected.size());
    double total = 0;
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const int d = std::abs(int(got[i]) - int(expected[i]));
        total += d;
        worst = std::max(worst, d);
    }
    if (c.lossy) {
        // JPEG is judged by its mean error, since single samples may be further off. The lossless
        // filters are held to their worst sample.
        EXPECT_LT(total / double(got.size()), 6.0);
    } else {
        // Its raw CMYK writer and its PostScript writer round apart by one at most, which the
        // profiles' steepest slopes make two.
        EXPECT_LE(worst, c.cmyk ? 2 : 0);
    }
}

// `headerLines` belongs to the coder, 7 for eps2 and 11 for eps3, and `filter` has to name what
// the compression option writes.
const MagickCase kMagickCases[] = {
    {"eps2, RunLength", "eps2", "RLE", false, 7, FilterKind::RunLength, false},
    {"eps2, LZW", "eps2", "LZW", false, 7, FilterKind::Lzw, false},
    {"eps2, JPEG", "eps2", "JPEG", false, 7, FilterKind::Dct, true},
    {"eps2, CMYK RunLength", "eps2", "RLE", true, 7, FilterKind::RunLength, false},
    {"eps2, CMYK JPEG (Adobe marker)", "eps2", "JPEG", true, 7, FilterKind::Dct, true},
    {"eps3, Zip", "eps3", "Zip", false, 11, FilterKind::Flate, false},
    {"eps3, CMYK LZW", "eps3", "LZW", true, 11, FilterKind::Lzw, false},
};

INSTANTIATE_TEST_SUITE_P(Raster, Magick, testing::ValuesIn(kMagickCases));

// ---- Pillow's EPS writer: hexadecimal strings of a row each, grey, RGB or CMYK.

// A Python with Pillow, or empty.
std::string PythonWithPillow() {
    // The python3 found first on the path may lack Pillow while the system's own has it, so both
    // are tried, and the one that can import it is returned.
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        if (RunTool(std::string(python) + " -c 'import PIL.Image'")) {
            return python;
        }
    }
    return {};
}

TEST(RasterPillow, DecodesItsPictures) {
    const std::string python = PythonWithPillow();
    if (python.empty()) {
        GTEST_SKIP() << "python3-pil is not installed";
    }
    const uint32_t w = 19;
    const uint32_t h = 7;
    // Each token names the operator that mode ends its program with. Colour passes `false`, which
    // means one source with the components interleaved.
    const struct {
        const char* mode;
        ColorSpace space;
        const char* token;
    } modes[] = {{"L", ColorSpace::Gray, "\nimage"},
                 {"RGB", ColorSpace::Rgb, "\nfalse 3 colorimage"},
                 {"CMYK", ColorSpace::Cmyk, "\nfalse 4 colorimage"}};
    for (const auto& m : modes) {
        const size_t components = m.space == ColorSpace::Gray  ? 1
                                  : m.space == ColorSpace::Rgb ? 3
                                                               : 4;
        const std::vector<uint8_t> samples = Pattern(w * h * components, 41);
        TempDir dir;
        WriteBytes(dir.File("in.raw"), samples);
        // The script is quoted for the shell inside double quotes, so its own strings use single
        // ones. The two paths go in as arguments and not as part of the Python text.
        ASSERT_TRUE(RunTool(python +
                            " -c \"import sys; from PIL import Image; "
                            "Image.frombytes('" +
                            m.mode + "', (" + std::to_string(w) + ", " + std::to_string(h) +
                            "), open(sys.argv[1], 'rb').read()).save(sys.argv[2])\" " +
                            Quote(dir.File("in.raw")) + " " + Quote(dir.File("out.eps"))))
            << m.mode;
        const std::vector<uint8_t> file = ReadBytes(dir.File("out.eps"));
        const std::string text(file.begin(), file.end());
        // The search begins at the data procedure, which comes before the operator, so earlier
        // text cannot match.
        const size_t token = text.find(m.token, text.find("readhexstring"));
        ASSERT_NE(token, std::string::npos) << m.mode;

        ImagePlan plan = PlanOf(w, h, 8, m.space);
        // The offset lies just behind the token, and the line break after it is the separator the
        // decoder passes.
        plan.dataOffset = token + std::strlen(m.token);
        plan.sources = {ProcedureSource(SourceKind::ReadHexString, uint32_t(w * components))};
        Rows rows;
        ASSERT_EQ(DecodeFile(plan, file, rows), RESULT_SUCCESS) << m.mode;
        const std::vector<uint8_t> got = Joined(rows);
        std::vector<uint8_t> expected = samples;
        if (m.space == ColorSpace::Cmyk) {
            // CMYK has 4 bytes a pixel and the decoded picture 3, so the buffer is given its new
            // size before the conversion. The samples go in as they are, because this plan has no
            // Decode array to invert them.
            expected.assign(size_t(w) * h * 3, 0);
            Codecs::ColourTransform::CmykToRgb({})->Convert(samples.data(), expected.data(),
                                                            size_t(w) * h);
        }
        EXPECT_EQ(got, expected) << m.mode;
    }
}

} // namespace
} // namespace Pixmora::Kernel::Testing
