// With the kernel's own row callback, a picture whose Flate data is inflated whole is decoded
// straight into the bitmap; with a caller's callback it is delivered from the decoder's memory.
// Both must give the same result and the same pixels, for whole data and for data that ends
// early, runs short or is damaged.

#include "RasterTestSupport.h"
#include "SiblingTestSupport.h"

#include "host/KernelMethods.h"
#include "kernel/LoadCallback.h"
#include "siblings/pdf/PdfCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace Pixmora::Kernel::Testing {
namespace {

using Codecs::PdfCodec;

// Rows of whole 32-bit words, as a bitmap must be for its rows to be written in place.
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 40;

struct InPlaceCase {
    const char* what;
    int components;       // 1: image, 3: colorimage
    int32_t rowsInStream; // rows the Flate stream holds (the image asks for kHeight)
    int cut = 0;          // > 0: the stream cut to this many parts in a thousand
    bool damaged = false;
};

void PrintTo(const InPlaceCase& c, std::ostream* os) {
    *os << c.what;
}

std::vector<uint8_t> Samples(int components) {
    return Pattern(static_cast<size_t>(kWidth) * kHeight * components, 7);
}

std::vector<uint8_t> Page(const InPlaceCase& c) {
    std::vector<uint8_t> samples = Samples(c.components);
    // A part of the next row after the last whole one: it must not show.
    samples.resize(static_cast<size_t>(kWidth) * c.components * c.rowsInStream +
                   (c.rowsInStream < kHeight ? 5 : 0));
    std::vector<uint8_t> stream = Deflated(samples);
    if (c.cut > 0) {
        stream.resize(stream.size() * c.cut / 1000);
    }
    if (c.damaged) {
        for (size_t i = stream.size() / 2; i < stream.size() / 2 + 8; ++i) {
            stream[i] ^= 0x5A;
        }
    }
    const std::string w = std::to_string(kWidth);
    const std::string h = std::to_string(kHeight);
    const std::string paint = c.components == 1 ? "image\n" : "false 3 colorimage\n";
    std::vector<uint8_t> page =
        Text("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + w + " " + h + "\n%%EndComments\n" +
             w + " " + h + " scale " + w + " " + h + " 8 [" + w + " 0 0 -" + h + " 0 " + h +
             "] currentfile /ASCII85Decode filter /FlateDecode filter " + paint);
    page = Concat(page, Ascii85Text(stream));
    return Concat(page, Text("\nshowpage\n"));
}

struct Loaded {
    int32_t result = 0;
    BitmapHandle bitmap;
    std::vector<int32_t> rows; // as delivered, for the caller's callback
};

void Load(const std::vector<uint8_t>& page, bool kernelsCallback, Loaded& out) {
    WindowedFile file(page, 0);
    PdfCodec codec;
    FILEINFO info;
    EXPECT_EQ(InfoOf(codec, file.Redirects(), file.Stream(), info), RESULT_SUCCESS);
    if (kernelsCallback) {
        out.result =
            LoadWith(codec, file.Redirects(), "picture.eps", out.bitmap, info, &StoreRowsCallback);
    } else {
        out.result =
            LoadWith(codec, file.Redirects(), "picture.eps", out.bitmap, info,
                     [&out](FILEINFO* i, BitmapHandle* b, uint8_t* buffer, uint32_t flags,
                            int32_t row, int32_t lines, void*) {
                         out.rows.push_back(row);
                         return StoreRowsCallback(i, b, buffer, flags, row, lines, nullptr);
                     });
    }
}

class DecodingInPlace : public testing::TestWithParam<InPlaceCase> {};

TEST_P(DecodingInPlace, GivesWhatTheCallersOwnCallbackGets) {
    const InPlaceCase& c = GetParam();
    const std::vector<uint8_t> page = Page(c);
    Loaded inPlace;
    Loaded delivered;
    Load(page, true, inPlace);
    Load(page, false, delivered);
    ASSERT_EQ(inPlace.result, delivered.result);
    if (inPlace.result != RESULT_SUCCESS) {
        return;
    }
    EXPECT_EQ(inPlace.bitmap.Data, delivered.bitmap.Data);
    std::vector<int32_t> everyRow(kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
        everyRow[static_cast<size_t>(y)] = y;
    }
    EXPECT_EQ(delivered.rows, everyRow);

    if (c.cut == 0 && !c.damaged) {
        // The rows the stream holds, then the page's white.
        const std::vector<uint8_t> samples = Samples(c.components);
        const size_t rowBytes = static_cast<size_t>(kWidth) * c.components;
        for (int32_t y = 0; y < kHeight; ++y) {
            const uint8_t* got = inPlace.bitmap.Row(inPlace.bitmap.StorageRow(y));
            const std::vector<uint8_t> want =
                y < c.rowsInStream
                    ? std::vector<uint8_t>(samples.begin() + static_cast<ptrdiff_t>(y * rowBytes),
                                           samples.begin() +
                                               static_cast<ptrdiff_t>((y + 1) * rowBytes))
                    : std::vector<uint8_t>(rowBytes, 0xFF);
            ASSERT_EQ(std::vector<uint8_t>(got, got + rowBytes), want) << "row " << y;
        }
    }
}

const InPlaceCase kCases[] = {
    {"grey, whole", 1, kHeight},
    {"colour, whole", 3, kHeight},
    {"colour, a whole stream of fewer rows", 3, kHeight / 2},
    {"colour, a stream of no whole row", 3, 0},
    {"colour, the stream cut short", 3, kHeight, 600},
    {"colour, a damaged stream", 3, kHeight, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Raster, DecodingInPlace, testing::ValuesIn(kCases));

TEST(DecodingInPlace, OnlyTheKernelsCallbackIsTakenForStoringRows) {
    EXPECT_TRUE(KernelMethods::Pxm_StoresRowsOnly(&StoreRowsCallback));
    EXPECT_FALSE(
        KernelMethods::Pxm_StoresRowsOnly([](FILEINFO* i, BitmapHandle* b, uint8_t* buffer,
                                             uint32_t flags, int32_t row, int32_t lines, void* u) {
            return StoreRowsCallback(i, b, buffer, flags, row, lines, u);
        }));
    EXPECT_FALSE(KernelMethods::Pxm_StoresRowsOnly({}));
}

} // namespace
} // namespace Pixmora::Kernel::Testing
