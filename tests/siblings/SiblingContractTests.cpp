// What every sibling codec (TIF, WMF, PDF) promises the EPS codec and the kernel, checked once
// for each through a typed suite: records without what they need are invalid, a file that cannot
// be opened is a file open error, files of another kind are not recognised, and an image larger
// than the kernel accepts is refused before anything is decoded or allocated. Each codec's own
// tests cover what is its own.

#include "SiblingTestSupport.h"

#include "kernel/KernelSettings.h"
#include "siblings/pdf/PdfCodec.h"
#include "siblings/tif/TifCodec.h"
#include "siblings/wmf/WmfCodec.h"

#include <gtest/gtest.h>

namespace Pixmora::Kernel::Testing {
namespace {

// What the suite needs of a codec: its name in the tests' names, a valid file of its kind (a
// fixture) and that file's size in pixels, and files of other kinds.
template <typename CodecType, int32_t Width, int32_t Height> struct Sibling {
    using Codec = CodecType;
    static constexpr int32_t WIDTH = Width;
    static constexpr int32_t HEIGHT = Height;
};

struct TifTraits : Sibling<Codecs::TifCodec, 100, 50> {
    static constexpr const char* NAME = "Tif";
    static constexpr const char* VALID_FILE = "rgb-lzw.tif";
    static std::vector<std::vector<uint8_t>> OtherKinds();
};

// 2880 x 1440 twips, 2 x 1 inches: 144 x 72 pixels at the default 72 pixels per inch.
struct WmfTraits : Sibling<Codecs::WmfCodec, 144, 72> {
    static constexpr const char* NAME = "Wmf";
    static constexpr const char* VALID_FILE = "vector.wmf";
    static std::vector<std::vector<uint8_t>> OtherKinds();
};

// %%BoundingBox: 10 20 110 70.
struct PdfTraits : Sibling<Codecs::PdfCodec, 100, 50> {
    static constexpr const char* NAME = "Pdf";
    static constexpr const char* VALID_FILE = "picture.eps";
    static std::vector<std::vector<uint8_t>> OtherKinds();
};

std::vector<std::vector<uint8_t>> TifTraits::OtherKinds() {
    return {
        {},
        Text("II"),
        Text("%!PS-Adobe-3.0 EPSF-3.0\n"),
        {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D},
        {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0},
        Text("II*"),                // too short for a header
        Text("II\x2b\0\x04\0\0\0"), // BigTIFF with a wrong offset size
        Text("MM\0\x2b"),
    };
}

std::vector<std::vector<uint8_t>> WmfTraits::OtherKinds() {
    return {
        {},
        Text("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 1 1\n"),
        ReadBytes(Fixture("rgb-lzw.tif")),
        std::vector<uint8_t>(17, 0),
        {1, 0, 9, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, // version 0x200 is no metafile's
    };
}

std::vector<std::vector<uint8_t>> PdfTraits::OtherKinds() {
    return {{}, Text("hello world\n"), ReadBytes(Fixture("rgb-lzw.tif"))};
}

template <typename Traits> std::vector<uint8_t> ValidFile() {
    return ReadBytes(Fixture(Traits::VALID_FILE));
}

// Every test runs with TMPDIR pointing at a directory of its own, which must be empty again
// afterwards: whatever a codec puts there (the PDF codec's private directory) goes on every way
// out.
template <typename Traits> class SiblingContractTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(temp_.Entries(), 0u); }
    void TearDown() override { EXPECT_EQ(temp_.Entries(), 0u) << "a temporary file was left"; }

    typename Traits::Codec codec_;

private:
    TempDir temp_;
    ScopedEnv tmpdir_{"TMPDIR", temp_.Path()};
};

using SiblingCodecs = ::testing::Types<TifTraits, WmfTraits, PdfTraits>;

// The codec's name in the tests' names.
struct SiblingNames {
    template <typename Traits> static std::string GetName(int) { return Traits::NAME; }
};

TYPED_TEST_SUITE(SiblingContractTest, SiblingCodecs, SiblingNames);

TYPED_TEST(SiblingContractTest, RecordsWithoutWhatTheyNeedAreInvalid) {
    auto& codec = this->codec_;
    EXPECT_EQ(codec.fltInfo(nullptr), RESULT_INVALID_PARAMETER);
    EXPECT_EQ(codec.fltLoad(nullptr), RESULT_INVALID_PARAMETER);
    WindowedFile file(ValidFile<TypeParam>(), 0);
    Codecs::LOADDISPATCH wrongType(file.Redirects());
    EXPECT_EQ(codec.fltInfo(&wrongType), RESULT_INVALID_PARAMETER);
    Codecs::INFODISPATCH noInfo(file.Redirects());
    noInfo.fd = file.Stream();
    EXPECT_EQ(codec.fltInfo(&noInfo), RESULT_INVALID_PARAMETER);
    Codecs::LOADDISPATCH noName(file.Redirects());
    BitmapHandle bitmap;
    noName.pBitmap = &bitmap;
    noName.pfnCallback = StoreRowsCallback;
    EXPECT_EQ(codec.fltLoad(&noName), RESULT_INVALID_PARAMETER);
    EXPECT_EQ(file.Opens(), 0);
}

TYPED_TEST(SiblingContractTest, AFileThatCannotBeOpenedIsAFileOpenError) {
    MemoryFileSystem files;
    KernelCodecsRedirects redirects = MemoryRedirects(files);
    BitmapHandle bitmap;
    FILEINFO info;
    EXPECT_EQ(LoadOf(this->codec_, redirects, std::string("missing-") + TypeParam::VALID_FILE,
                     bitmap, info),
              RESULT_FILE_OPEN);
    EXPECT_FALSE(bitmap.Flags.Allocated);
}

TYPED_TEST(SiblingContractTest, AnswersNotRecognisedForFilesOfAnotherKind) {
    for (const auto& bytes : TypeParam::OtherKinds()) {
        WindowedFile file(bytes, 0);
        FILEINFO info;
        EXPECT_EQ(InfoOf(this->codec_, file.Redirects(), file.Stream(), info),
                  RESULT_NOT_RECOGNISED)
            << bytes.size() << " bytes";
    }
}

TYPED_TEST(SiblingContractTest, AnImageLargerThanTheKernelAcceptsIsRefusedBeforeItIsDecoded) {
    const ScopedSetting<uint64_t> limit(KernelSettings::MaxPixels, KernelSettings::SetMaxPixels,
                                        uint64_t{TypeParam::WIDTH} * TypeParam::HEIGHT - 1);
    WindowedFile file(ValidFile<TypeParam>(), 0);
    FILEINFO info;
    EXPECT_EQ(InfoOf(this->codec_, file.Redirects(), file.Stream(), info), RESULT_SUCCESS)
        << "describing costs no raster";
    EXPECT_EQ(info.Width, TypeParam::WIDTH);
    EXPECT_EQ(info.Height, TypeParam::HEIGHT);
    BitmapHandle bitmap;
    int calls = 0;
    EXPECT_EQ(LoadWith(this->codec_, file.Redirects(), "x", bitmap, info,
                       [&calls](FILEINFO*, BitmapHandle*, uint8_t*, uint32_t, int32_t, int32_t,
                                void*) { return ++calls, 1; }),
              RESULT_NO_MEMORY);
    EXPECT_FALSE(bitmap.Flags.Allocated);
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace Pixmora::Kernel::Testing
