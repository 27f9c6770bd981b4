/*
 * Drives the three section loaders with a synthetic DOS EPS file on disk and checks the result
 * code, what the recording sibling saw and what is left behind. The fixture writes the file, the
 * loader opens it through redirects that count their calls, and the sibling records the stream,
 * name and load record it was given. File bytes follow from their position, so the recorded bytes
 * show at which offset the sibling began. TMPDIR and the sibling state belong to the whole
 * process, so SetUp sets them again before a test. Loops that check open and close counts case by
 * case use a new counting set and record for each case.
 */
#include "host/Results.h"
#include "kernel/Streams.h"
#include "load/EpsLoadPostScript.h"
#include "load/EpsLoadPreview.h"
#include "support/DosEpsHeader.h"
#include "tests/codec/DelegationFixture.h"
#include "tests/inspect/FailingAllocation.h"
#include "tests/modules/FakeSiblings.h"
#include "tests/support/BytePattern.h"
#include "tests/support/CountingRedirects.h"
#include "tests/support/DosEps.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <sys/resource.h>
#include <vector>

namespace Pixmora::Kernel::Codecs {
namespace {

using Tests::CountingRedirects;
using Tests::SiblingCall;
using Tests::SiblingState;

// A DOS EPS file of `size` bytes: the header fields, and Tests::PatternByte(position) everywhere
// else.
struct DosEps {
    uint32_t magic = EPS_DOS_MAGIC;
    // The default sections follow one another: PostScript in bytes 30 to 129, WMF in 130 to 169,
    // TIFF in 170 to 229. The last 70 of the 300 bytes belong to no section, which leaves room to
    // tell a section's end from the file's end.
    uint32_t psOffset = 30, psLength = 100;
    uint32_t wmfOffset = 130, wmfLength = 40;
    uint32_t tiffOffset = 170, tiffLength = 60;
    size_t size = 300;

    std::vector<uint8_t> Bytes() const {
        // Built at no less than header size, so the header copy below has room even when size is
        // smaller, such as 29. The closing resize then cuts the file to the size asked for.
        std::vector<uint8_t> all(std::max<size_t>(size, EPS_DOS_HEADER_SIZE));
        for (size_t i = 0; i < all.size(); ++i) {
            all[i] = Tests::PatternByte(i);
        }
        // The checksum bytes keep the pattern.
        const std::vector<uint8_t> head = Tests::DosEpsHeaderBytes(
            {magic, psOffset, psLength, wmfOffset, wmfLength, tiffOffset, tiffLength,
             static_cast<uint16_t>(Tests::PatternByte(28) | Tests::PatternByte(29) << 8)});
        std::copy(head.begin(), head.end(), all.begin());
        all.resize(size);
        return all;
    }
};

using Loader = int32_t (*)(LOADDISPATCH*, FILEINFO*);

// A loader with the sibling it must reach and the result it gives when that sibling cannot be
// found. Tests that hold for all three loaders iterate over these.
struct LoaderCase {
    const char* name;
    Loader load;
    const char* sibling;
    int32_t missing;
};
const LoaderCase Loaders[] = {
    {"PostScript", EpsLoadPostScript, "PDF", RESULT_PDF_CODEC_MISSING},
    {"TIFF preview", EpsLoadTiffPreview, "TIF", RESULT_TIF_CODEC_MISSING},
    {"WMF preview", EpsLoadWmfPreview, "WMF", RESULT_WMF_CODEC_MISSING},
};

// The caller of a section loader: the EPS file on disk, opened through a counting set over the
// kernel's file-system redirects; a fresh TMPDIR; the recording siblings.
class SectionLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its directories.
        ASSERT_FALSE(files.Path().empty());
        ASSERT_FALSE(temporary.Path().empty());
        ::setenv("TMPDIR", temporary.Path().c_str(), 1);
        Tests::UseFakeCodecs("recording");
        ASSERT_EQ(Tests::ResetRecordingSiblings().size(), 3u) << "the fake modules are not built";
        load.pszFile = epsPath;
        // The remaining fields get recognisable values, so a test can tell that a record handed to
        // a sibling carries them too.
        load.pFileInfo = &fileInfo;
        load.pBitmap = &bitmap;
        load.pfnCallback = [](FILEINFO*, BitmapHandle*, uint8_t*, uint32_t, int32_t, int32_t,
                              void*) { return 1; };
        load.pUserData = &fileInfo;
        load.uNominalBufSize = 4096;
    }

    // Dereferenced directly because SetUp has already asserted that three recording siblings
    // answered.
    SiblingState& Sibling(const char* name) { return *Tests::RecordingSibling(name); }

    void WriteEps(const DosEps& eps) { files.Write("file.eps", eps.Bytes()); }

    // What must hold after every result: the caller's set holds its own five operations, the
    // EPS file was opened and closed exactly once (or never), no stream is left open, no
    // temporary file is left, and the caller's record still names the EPS file.
    void ExpectLeftAsItWas(CountingRedirects& caller, const LOADDISPATCH& record, int opens = 1) {
        EXPECT_EQ(caller.Probe(), Tests::OwnOperations::All());
        const auto& counts = caller.counts();
        // A name that was never opened or closed has no entry in the map, so a missing key counts
        // as 0.
        const auto count = [](const std::map<std::string, int>& m, const std::string& k) {
            auto it = m.find(k);
            return it != m.end() ? it->second : 0;
        };
        EXPECT_EQ(count(counts.opensByName, epsPath), opens);
        EXPECT_EQ(count(counts.closesByName, epsPath), opens);
        EXPECT_TRUE(counts.openStreams.empty());
        EXPECT_EQ(counts.strayClose, 0);
        EXPECT_EQ(temporary.Names(), std::vector<std::string>{});
        EXPECT_EQ(record.pszFile, epsPath);
    }
    void ExpectLeftAsItWas(int opens = 1) { ExpectLeftAsItWas(counting, load, opens); }

    // A caller of its own, for one case of a loop: a counting set over the file-system
    // redirects and a load record that names the EPS file.
    struct Caller {
        explicit Caller(const std::string& path) { record.pszFile = path; }
        // Must stay above record, which is built from counting.set: members are initialised in the
        // order of declaration.
        CountingRedirects counting{FileSystemRedirects()};
        LOADDISPATCH record{counting.set};
    };
    void ExpectLeftAsItWas(Caller& caller) { ExpectLeftAsItWas(caller.counting, caller.record); }

    size_t CallsOf(const char* sibling) { return Sibling(sibling).Calls().size(); }

    // The order of these members matters: epsPath is made from files and load from counting.set,
    // so both must come after their source.
    Tests::TempDir files;
    Tests::TempDir temporary;
    const std::string epsPath = files.File("file.eps");
    CountingRedirects counting{FileSystemRedirects()};
    FILEINFO fileInfo;
    BitmapHandle bitmap;
    LOADDISPATCH load{counting.set};
};

TEST_F(SectionLoadTest, MissingRecordOrNameIsInvalid) {
    for (const LoaderCase& loader : Loaders) {
        SCOPED_TRACE(loader.name);
        EXPECT_EQ(loader.load(nullptr, nullptr), RESULT_INVALID_PARAMETER);
        load.pszFile.reset();
        EXPECT_EQ(loader.load(&load, &fileInfo), RESULT_INVALID_PARAMETER);
        // The closing check expects the record to name the EPS file, so the name removed above is
        // put back.
        load.pszFile = epsPath;
    }
    // Invalid arguments are refused before the file is touched, hence 0 opens.
    ExpectLeftAsItWas(0);
}

// WriteEps is not called here, so epsPath names no file. The counts stay at 0, since no open
// succeeded and there is nothing to close.
TEST_F(SectionLoadTest, FileThatCannotBeOpenedIsOpenError) {
    for (const LoaderCase& loader : Loaders) {
        SCOPED_TRACE(loader.name);
        EXPECT_EQ(loader.load(&load, &fileInfo), RESULT_FILE_OPEN);
        EXPECT_EQ(CallsOf(loader.sibling), 0u);
    }
    ExpectLeftAsItWas(0);
}

TEST_F(SectionLoadTest, FileShorterThanTheHeaderIsReadError) {
    DosEps eps;
    // The header's checksum takes bytes 28 and 29, so a file of 29 bytes lacks the header's last
    // byte.
    eps.size = 29;
    WriteEps(eps);
    for (const LoaderCase& loader : Loaders) {
        SCOPED_TRACE(loader.name);
        EXPECT_EQ(loader.load(&load, &fileInfo), RESULT_FILE_READ);
        EXPECT_EQ(CallsOf(loader.sibling), 0u);
    }
    // The three loaders share one counting set here, so one open and one close by each add up to
    // 3, and the usual check for exactly one does not fit.
    EXPECT_EQ(counting.counts().opensByName.at(epsPath), 3);
    EXPECT_EQ(counting.counts().closesByName.at(epsPath), 3);
    EXPECT_TRUE(counting.counts().openStreams.empty());
    EXPECT_EQ(temporary.Names(), std::vector<std::string>{});
}

TEST_F(SectionLoadTest, PostScriptWithoutASectionIsFormatError) {
    struct Case {
        const char* name;
        DosEps eps;
    };
    // Each case changes one field and keeps the defaults for the rest, so the format error can
    // come from that field alone.
    DosEps noLength, noOffset, noMagic;
    noLength.psLength = 0;
    noOffset.psOffset = 0;
    // Stored with the low byte first, this value is the bytes 25 21 50 53, the start of a plain
    // PostScript file.
    noMagic.magic = 0x53502125; // "%!PS"
    for (const Case& c :
         {Case{"length 0", noLength}, Case{"offset 0", noOffset}, Case{"no magic", noMagic}}) {
        SCOPED_TRACE(c.name);
        Caller fresh(epsPath);
        WriteEps(c.eps);
        EXPECT_EQ(EpsLoadPostScript(&fresh.record, &fileInfo), RESULT_FORMAT);
        ExpectLeftAsItWas(fresh);
    }
    EXPECT_EQ(CallsOf("PDF"), 0u);
}

TEST_F(SectionLoadTest, TiffPreviewDoesNotLookAtTheMagic) {
    DosEps eps;
    eps.magic = 0x12345678;
    WriteEps(eps);
    // The sibling will answer 5 without throwing, and the loader must return that number
    // unchanged.
    Sibling("TIF").Set(5, false);
    EXPECT_EQ(EpsLoadTiffPreview(&load, &fileInfo), 5);
    const std::vector<SiblingCall> calls = Sibling("TIF").Calls();
    ASSERT_EQ(calls.size(), 1u);
    // The window that bytes 20 to 27 describe: the section at 170 is the file's start.
    EXPECT_EQ(calls[0].firstBytes, Tests::PatternBytes(170, 64));
    EXPECT_EQ(calls[0].seekStart, 0);
    // Position 4 in the window is byte 174 of the file, 170 plus 4.
    EXPECT_EQ(calls[0].bytesAtFour, Tests::PatternBytes(174, 4));
    // The end seen through the window is 130, the distance to the end of the file, and not the
    // section length of 60.
    EXPECT_EQ(calls[0].seekEnd, 300 - 170);
    // Preview loaders pass on the caller's own record, name included; the PostScript loader passes
    // a copy.
    EXPECT_EQ(calls[0].recordAddress, &load);
    EXPECT_EQ(calls[0].pszFile, epsPath);
    ExpectLeftAsItWas();
}

TEST_F(SectionLoadTest, PreviewsGoToTheirSiblingThroughTheirWindow) {
    struct Case {
        Loader load;
        const char* sibling;
        size_t offset;
    };
    WriteEps(DosEps{});
    for (const Case& c :
         {Case{EpsLoadTiffPreview, "TIF", 170}, Case{EpsLoadWmfPreview, "WMF", 130}}) {
        SCOPED_TRACE(c.sibling);
        Caller fresh(epsPath);
        EXPECT_EQ(c.load(&fresh.record, &fileInfo), RESULT_SUCCESS);
        const std::vector<SiblingCall> calls = Sibling(c.sibling).Calls();
        ASSERT_EQ(calls.size(), 1u);
        // The WMF section has 40 bytes, yet 64 are read, from 130 to 193. The window moves the
        // start only and does not stop a read at the section's length.
        EXPECT_EQ(calls[0].firstBytes, Tests::PatternBytes(c.offset, 64));
        EXPECT_EQ(calls[0].seekEnd, static_cast<int64_t>(300 - c.offset));
        ExpectLeftAsItWas(fresh);
    }
    EXPECT_EQ(CallsOf("PDF"), 0u);
}

TEST_F(SectionLoadTest, TiffPreviewOfLengthZeroStillReachesTheSibling) {
    DosEps eps;
    // A length of 0 is a format error for PostScript, but a preview goes to its sibling
    // regardless, which still reads 64 bytes from 200 on.
    eps.tiffLength = 0;
    eps.tiffOffset = 200;
    WriteEps(eps);
    Sibling("TIF").Set(RESULT_NOT_RECOGNISED, false);
    EXPECT_EQ(EpsLoadTiffPreview(&load, &fileInfo), RESULT_NOT_RECOGNISED);
    const std::vector<SiblingCall> calls = Sibling("TIF").Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].firstBytes, Tests::PatternBytes(200, 64));
    ExpectLeftAsItWas();
}

TEST_F(SectionLoadTest, PostScriptSectionReachesThePdfSiblingInATemporaryFile) {
    DosEps eps;
    // Unlike the defaults, this section starts away from the header's end, so bytes 50 to 126 and
    // nothing before them must arrive in the temporary file.
    eps.psOffset = 50;
    eps.psLength = 77;
    WriteEps(eps);
    EXPECT_EQ(EpsLoadPostScript(&load, &fileInfo), RESULT_SUCCESS);
    const std::vector<SiblingCall> calls = Sibling("PDF").Calls();
    ASSERT_EQ(calls.size(), 1u);
    const SiblingCall& call = calls[0];
    ASSERT_TRUE(call.pszFile.has_value());
    const std::string& path = *call.pszFile;
    const size_t slash = path.rfind('/');
    ASSERT_NE(slash, std::string::npos);
    EXPECT_EQ(path.substr(0, slash), temporary.Path());
    EXPECT_EQ(path.compare(slash + 1, 3, "eps"), 0) << path;
    // These file facts were recorded during the sibling's call; by the time they are compared, the
    // file has been deleted.
    EXPECT_TRUE(call.fileExists);
    EXPECT_EQ(call.fileMode, 0600u);
    EXPECT_EQ(call.fileSize, 77);
    EXPECT_EQ(call.fileBytes, Tests::PatternBytes(50, 77));
    // The sibling read it by name through the caller's own operations.
    EXPECT_EQ(call.firstBytes, Tests::PatternBytes(50, 64));
    // No window is involved here: the sibling reads a file of its own, so its end is the section
    // length.
    EXPECT_EQ(call.seekEnd, 77);
    EXPECT_EQ(counting.counts().closesByName.at(path), 1);
    EXPECT_FALSE(Tests::PathExists(path));

    // A copy of the caller's record that differs in pszFile only.
    EXPECT_NE(call.recordAddress, &load);
    EXPECT_EQ(call.pRedirects, &counting.set);
    EXPECT_EQ(call.pFileInfo, &fileInfo);
    EXPECT_EQ(call.pBitmap, &bitmap);
    EXPECT_EQ(call.pUserData, &fileInfo);
    EXPECT_TRUE(call.hasCallback);
    EXPECT_EQ(call.uNominalBufSize, 4096u);
    ExpectLeftAsItWas();
    EXPECT_EQ(CallsOf("TIF") + CallsOf("WMF"), 0u);
}

TEST_F(SectionLoadTest, EmptyTmpdirMeansTmp) {
    ::setenv("TMPDIR", "", 1);
    WriteEps(DosEps{});
    EXPECT_EQ(EpsLoadPostScript(&load, &fileInfo), RESULT_SUCCESS);
    const std::vector<SiblingCall> calls = Sibling("PDF").Calls();
    ASSERT_EQ(calls.size(), 1u);
    // rfind limited to position 0 can match only at the start, so a result of 0 means the path
    // begins with this text.
    EXPECT_EQ(calls[0].pszFile.value_or("").rfind("/tmp/eps", 0), 0u);
    // If no name was recorded, the fallback /tmp exists and the expectation fails, instead of
    // passing on an empty path.
    EXPECT_FALSE(Tests::PathExists(calls[0].pszFile.value_or("/tmp")));
}

TEST_F(SectionLoadTest, SectionRunningPastTheEndIsReadErrorBeforeAnythingIsSpent) {
    struct Case {
        const char* name;
        uint32_t offset, length;
    };
    // The end of a section has to be computed in more than 32 bits. 30 plus 0xFFFFFFF0 is
    // 4294967310, which would wrap to 14 and seem to lie within the 300 bytes. The first case
    // misses by the least possible: 30 plus 271 is 301.
    const Case cases[] = {
        {"one byte too many", 30, 271},
        {"starts past the end", 301, 1},
        {"claims gigabytes", 30, 0xFFFFFFF0u},
        {"offset and length wrap 32 bits", 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DosEps eps;
        eps.psOffset = c.offset;
        eps.psLength = c.length;
        WriteEps(eps);
        // The read count is compared with 1 below, so every case needs counts that start from
        // zero.
        Caller fresh(epsPath);
        EXPECT_EQ(EpsLoadPostScript(&fresh.record, &fileInfo), RESULT_FILE_READ);
        // Refused from the file's size: the header was the only read, no buffer was needed.
        EXPECT_EQ(fresh.counting.counts().read, 1);
        ExpectLeftAsItWas(fresh);
    }
    EXPECT_EQ(CallsOf("PDF"), 0u);
}

TEST_F(SectionLoadTest, SectionEndingAtTheFileEndIsWhole) {
    DosEps eps;
    eps.psOffset = 30;
    // 30 plus 270 is exactly the file size of 300, the longest section accepted from this offset.
    // It also covers the bytes of both previews, and that overlap is no error.
    eps.psLength = 270;
    WriteEps(eps);
    EXPECT_EQ(EpsLoadPostScript(&load, &fileInfo), RESULT_SUCCESS);
    const std::vector<SiblingCall> calls = Sibling("PDF").Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].fileBytes, Tests::PatternBytes(30, 270));
    ExpectLeftAsItWas();
}

TEST_F(SectionLoadTest, MissingSiblingsAnswerTheirCodes) {
    // A sibling once found is reused by later calls, so the missing codes can show only where none
    // has been found before.
    PIXMORA_REQUIRE_EMPTY_SIBLING_TABLE();
    Tests::UseFakeCodecs("empty");
    WriteEps(DosEps{});
    for (const LoaderCase& loader : Loaders) {
        SCOPED_TRACE(loader.name);
        Caller fresh(epsPath);
        EXPECT_EQ(loader.load(&fresh.record, &fileInfo), loader.missing);
        ExpectLeftAsItWas(fresh);
    }
}

TEST_F(SectionLoadTest, SiblingsResultOrErrorLeavesThingsAsTheyWere) {
    WriteEps(DosEps{});
    const auto& endings = Tests::SIBLING_ENDINGS;
    for (const LoaderCase& loader : Loaders) {
        for (const Tests::SiblingEnding& ending : endings) {
            SCOPED_TRACE(::testing::Message() << loader.name << ", " << ending.name);
            Sibling(loader.sibling).Set(ending.result, ending.throws);
            Caller fresh(epsPath);
            // An exception from the sibling must leave the loader as a runtime_error, with the
            // redirects, streams and temporary file put in order on the way out. The check after
            // the branch is the same for both kinds of ending.
            if (ending.throws) {
                EXPECT_THROW(loader.load(&fresh.record, &fileInfo), std::runtime_error);
            } else {
                EXPECT_EQ(loader.load(&fresh.record, &fileInfo), ending.result);
            }
            ExpectLeftAsItWas(fresh);
        }
    }
    // Each ending calls its loader once, so a total equal to the number of endings shows that no
    // call was repeated or sent to another sibling.
    EXPECT_EQ(CallsOf("PDF"), std::size(endings));
    EXPECT_EQ(CallsOf("TIF"), std::size(endings));
    EXPECT_EQ(CallsOf("WMF"), std::size(endings));
}

TEST_F(SectionLoadTest, NoTemporaryDirectoryIsCreateError) {
    WriteEps(DosEps{});
    const std::string missing = temporary.File("missing");
    // A single path component of 5000 characters is longer than the system accepts, so creation
    // fails for another reason than a missing directory.
    const std::string tooLong(5000, 'd');
    for (const std::string& dir : {missing, "/" + tooLong}) {
        SCOPED_TRACE(dir.size());
        ::setenv("TMPDIR", dir.c_str(), 1);
        Caller fresh(epsPath);
        EXPECT_EQ(EpsLoadPostScript(&fresh.record, &fileInfo), RESULT_FILE_CREATE);
        ExpectLeftAsItWas(fresh);
    }
    // The loader must not create the directory that TMPDIR names.
    EXPECT_FALSE(Tests::PathExists(missing));
    EXPECT_EQ(CallsOf("PDF"), 0u);
}

// Lowers this process's file size limit for a scope, so that writing a file fails for real.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write fails with an error instead.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        // Only the soft limit is lowered: a process without privileges may raise it again up to
        // the hard limit, which the destructor depends on.
        lowered.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // The limit is restored before the signal handler, so no write between the two steps can end
    // the process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Active() const { return active_; }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool active_ = false;
};

TEST_F(SectionLoadTest, SectionBufferThatCannotBeHadIsNoMemory) {
    DosEps eps;
    eps.psLength = 257; // a size nothing else here asks for
    WriteEps(eps);
    PixmoraTest::FailAllocation(eps.psLength);
    EXPECT_EQ(EpsLoadPostScript(&load, &fileInfo), RESULT_NO_MEMORY);
    // Shows that the planned failure really happened, so the result above does not stem from some
    // other cause.
    EXPECT_TRUE(PixmoraTest::AllocationFailed());
    EXPECT_EQ(CallsOf("PDF"), 0u);
    ExpectLeftAsItWas();
}

TEST_F(SectionLoadTest, TemporaryFileThatCannotBeWrittenIsWriteError) {
    DosEps eps;
    eps.psLength = 200;
    // The EPS file has 300 bytes and must be on disk before the limit of 64 applies.
    WriteEps(eps);
    // Declared outside the block so that the checks run with the old limit back in force; test
    // output sent to a file would be subject to the lowered one.
    int32_t result = 0;
    {
        // The section's 200 bytes do not fit in 64, while creating the empty temporary file still
        // works.
        FileSizeLimit limit(64);
        if (!limit.Active()) {
            GTEST_SKIP() << "cannot lower the file size limit";
        }
        result = EpsLoadPostScript(&load, &fileInfo);
    }
    EXPECT_EQ(result, RESULT_FILE_WRITE);
    EXPECT_EQ(CallsOf("PDF"), 0u);
    ExpectLeftAsItWas();
}

} // namespace
} // namespace Pixmora::Kernel::Codecs
