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

// What the suite needs of a codec: a valid file of its kind and that file's size in pixels,
// a name a file of its kind would have, and files of other kinds.
struct TifTraits {
    using Codec = Codecs::TifCodec;
    static constexpr const char* FILE_NAME = "missing.tif";
    static std::vector<uint8_t> ValidFile() { return ReadBytes(Fixture("rgb-lzw.tif")); }
    static constexpr int32_t WIDTH = 100;
    static constexpr int32_t HEIGHT = 50;
    static std::vector<std::vector<uint8_t>> OtherKinds() {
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
};

struct WmfTraits {
    using Codec = Codecs::WmfCodec;
    static constexpr const char* FILE_NAME = "missing.wmf";
    // 2880 x 1440 twips, 2 x 1 inches: 144 x 72 pixels at the default 72 pixels per inch.
    static std::vector<uint8_t> ValidFile() { return ReadBytes(Fixture("vector.wmf")); }
    static constexpr int32_t WIDTH = 144;
    static constexpr int32_t HEIGHT = 72;
    static std::vector<std::vector<uint8_t>> OtherKinds() {
        return {
            {},
            Text("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 1 1\n"),
            ReadBytes(Fixture("rgb-lzw.tif")),
            std::vector<uint8_t>(17, 0),
            {1, 0, 9, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
             0}, // version 0x200 is no metafile's
        };
    }
};

struct PdfTraits {
    using Codec = Codecs::PdfCodec;
    static constexpr const char* FILE_NAME = "missing.eps";
    // %%BoundingBox: 10 20 110 70.
    static std::vector<uint8_t> ValidFile() { return ReadBytes(Fixture("picture.eps")); }
    static constexpr int32_t WIDTH = 100;
    static constexpr int32_t HEIGHT = 50;
    static std::vector<std::vector<uint8_t>> OtherKinds() {
        return {
            {},
            Text("hello world\n"),
            ReadBytes(Fixture("rgb-lzw.tif")),
        };
    }
};

// Restores the kernel's pixel limit when the test ends.
class MaxPixelsGuard {
public:
    explicit MaxPixelsGuard(uint64_t pixels) : old_(KernelSettings::MaxPixels()) {
        KernelSettings::SetMaxPixels(pixels);
    }
    ~MaxPixelsGuard() { KernelSettings::SetMaxPixels(old_); }
    MaxPixelsGuard(const MaxPixelsGuard&) = delete;
    MaxPixelsGuard& operator=(const MaxPixelsGuard&) = delete;

private:
    uint64_t old_;
};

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

class SiblingNames {
public:
    template <typename T> static std::string GetName(int) {
        if constexpr (std::is_same_v<T, TifTraits>) {
            return "Tif";
        } else if constexpr (std::is_same_v<T, WmfTraits>) {
            return "Wmf";
        } else {
            return "Pdf";
        }
    }
};

TYPED_TEST_SUITE(SiblingContractTest, SiblingCodecs, SiblingNames);

TYPED_TEST(SiblingContractTest, RecordsWithoutWhatTheyNeedAreInvalid) {
    auto& codec = this->codec_;
    EXPECT_EQ(codec.fltInfo(nullptr), RESULT_INVALID_PARAMETER);
    EXPECT_EQ(codec.fltLoad(nullptr), RESULT_INVALID_PARAMETER);
    WindowedFile file(TypeParam::ValidFile(), 0);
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
    EXPECT_EQ(LoadOf(this->codec_, redirects, TypeParam::FILE_NAME, bitmap, info),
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
    const MaxPixelsGuard limit(static_cast<uint64_t>(TypeParam::WIDTH) * TypeParam::HEIGHT - 1);
    WindowedFile file(TypeParam::ValidFile(), 0);
    FILEINFO info;
    EXPECT_EQ(InfoOf(this->codec_, file.Redirects(), file.Stream(), info), RESULT_SUCCESS)
        << "describing costs no raster";
    EXPECT_EQ(info.Width, TypeParam::WIDTH);
    EXPECT_EQ(info.Height, TypeParam::HEIGHT);
    BitmapHandle bitmap;
    int calls = 0;
    Codecs::LOADDISPATCH record(file.Redirects());
    record.pszFile = "x";
    record.pFileInfo = &info;
    record.pBitmap = &bitmap;
    record.pfnCallback = [&calls](FILEINFO*, BitmapHandle*, uint8_t*, uint32_t, int32_t, int32_t,
                                  void*) { return ++calls, 1; };
    EXPECT_EQ(this->codec_.fltLoad(&record), RESULT_NO_MEMORY);
    EXPECT_FALSE(bitmap.Flags.Allocated);
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace Pixmora::Kernel::Testing
