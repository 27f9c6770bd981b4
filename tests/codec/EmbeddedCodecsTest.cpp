/*
 * Drives the codec's calls into its sibling modules and checks which slot is used, how often
 * loading is attempted, which code comes back and how a section of the caller's stream looks from
 * inside the sibling. A test picks a variant of the fake modules, makes its calls with the records
 * the fixture built on one counting redirect set, then compares what the recording sibling noted
 * with what the counters show. FilterTable keeps a loaded sibling for the rest of the process, so
 * the variant has to be chosen before the first load, and tests that count attempts from an empty
 * table skip when a slot is filled.
 */
#include "codec/Codec.h"
#include "delegate/FilterTable.h"
#include "host/KernelCodecs.h"
#include "host/Results.h"
#include "kernel/Api.h"
#include "kernel/Streams.h"
#include "tests/codec/DelegationFixture.h"
#include "tests/modules/FakeSiblings.h"
#include "tests/support/BytePattern.h"
#include "tests/support/CountingRedirects.h"

#include <gtest/gtest.h>

#include <climits>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Pixmora::Kernel::Codecs {
namespace {

using Tests::CountingRedirects;
using Tests::OwnOperations;
using Tests::SiblingCall;
using Tests::SiblingState;

// Indexed by filter number, so the order must match the slots of FilterTable; Recording() relies
// on it to steer the sibling that the call under test will reach.
const char* const SiblingNames[EPS_FILTER_COUNT] = {"PDF", "TIF", "WMF"};

// A running total, so the tests compare it before and after a call. A load attempt builds one
// name: a difference of 2 means both attempts were made, 1 that the first settled the matter, 0
// that no load was tried.
unsigned long NamesBuilt() {
    return KernelCodecs::AssemblyNamesBuilt();
}

// The caller's side of an embedded call: a 500-byte file in memory, opened through a counting
// redirect set, and the two records made from that set.
class DelegationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The bytes follow from their position, so PatternBytes(100, 64) is what a read at offset
        // 100 of this file has to give.
        files.Put("file.eps", Tests::PatternBytes(0, 500));
        // Opened through the counting set, so the stream is entered in openStreams, where
        // ExpectSetAsBefore() looks for it.
        stream = set.Open("file.eps", OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
        ASSERT_NE(stream, nullptr);
        load.pszFile = "file.eps";
        // InfoEmbedded has no stream parameter; it takes the caller's stream from the record.
        info.fd = stream;
        info.pInfo = &fileInfo;
    }
    // Closing through the set also removes the stream from openStreams, so the destructor of the
    // counting set does not release it a second time.
    void TearDown() override { set.Close(stream); }

    // The recording sibling, steered before it is loaded from the recording variant.
    SiblingState& Recording(int32_t filter) {
        Tests::UseFakeCodecs("recording");
        SiblingState* state = Tests::RecordingSibling(SiblingNames[filter]);
        EXPECT_NE(state, nullptr) << "the fake modules are not built";
        // EXPECT_NE does not leave the function, and the ASSERT macros cannot be used where a
        // value is returned. The exception ends the test before the null pointer is used.
        if (state == nullptr) {
            throw std::runtime_error("no fake module");
        }
        // Tests that accept an already loaded sibling still expect exact call counts, so they have
        // to start from a cleared record.
        Tests::ResetSibling(*state);
        return *state;
    }

    // The caller's set holds its own five operations and the caller's stream is still open.
    void ExpectSetAsBefore() {
        EXPECT_EQ(counting.Probe(), OwnOperations::All());
        // If the sibling's close had reached the caller's set, the stream would be gone from this
        // map.
        EXPECT_EQ(counting.counts().openStreams.count(stream), 1u);
        // Probe() closes a null stream, which counts as stray, but it puts the counters back. A
        // value other than 0 therefore comes from the call under test.
        EXPECT_EQ(counting.counts().strayClose, 0);
    }

    // The order of these members matters: the set is built on the files, the records on the set.
    // Destruction runs the other way, so the counting set can still release open streams while the
    // files exist.
    MemoryFileSystem files;
    CountingRedirects counting{MemoryRedirects(files)};
    // A reference to the set inside the counting object, so an operation replaced here is also
    // what counting.Probe() calls.
    KernelCodecsRedirects& set = counting.set;
    KernelStream* stream = nullptr;
    FILEINFO fileInfo;
    LOADDISPATCH load{set};
    INFODISPATCH info{set};
};

TEST_F(DelegationTest, SlotsOutsideTheTableAreInvalidAndLoadNothing) {
    Tests::UseFakeCodecs("recording");
    // 3 is the first number past the three slots; the others cover negative numbers and both ends
    // of the range.
    for (const int32_t filter : {3, -1, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(filter);
        const unsigned long names = NamesBuilt();
        EXPECT_EQ(Codec::LoadEmbedded(&load, filter), RESULT_INVALID_PARAMETER);
        EXPECT_EQ(Codec::LoadEmbedded(&load, stream, filter, 0, 0), RESULT_INVALID_PARAMETER);
        EXPECT_EQ(Codec::InfoEmbedded(&info, filter, 0, 0), RESULT_INVALID_PARAMETER);
        EXPECT_EQ(Codec::DynamicLoadFilter(nullptr, filter), 0);
        // An unchanged total shows that the number was refused before any load was attempted.
        EXPECT_EQ(NamesBuilt(), names);
    }
    ExpectSetAsBefore();
    EXPECT_TRUE(Tests::SiblingTableEmpty());
}

TEST_F(DelegationTest, TheTableNamesTheThreeSiblings) {
    const int32_t missing[] = {RESULT_PDF_CODEC_MISSING, RESULT_TIF_CODEC_MISSING,
                               RESULT_WMF_CODEC_MISSING};
    for (int32_t filter = 0; filter < EPS_FILTER_COUNT; ++filter) {
        EXPECT_STREQ(FilterTable[filter].pszName, SiblingNames[filter]);
        EXPECT_EQ(FilterTable[filter].nErrorIfMissing, missing[filter]);
    }
}

TEST_F(DelegationTest, MissingSiblingAnswersItsCodeAndIsTriedAgainEachTime) {
    PIXMORA_REQUIRE_EMPTY_SIBLING_TABLE();
    Tests::UseFakeCodecs("empty");
    for (int32_t filter = 0; filter < EPS_FILTER_COUNT; ++filter) {
        SCOPED_TRACE(SiblingNames[filter]);
        // Taken from the table, so each slot must answer with its own code and not with one common
        // to all three.
        const int32_t code = FilterTable[filter].nErrorIfMissing;
        // Each call makes both attempts again: a failure is not remembered.
        unsigned long names = NamesBuilt();
        EXPECT_EQ(Codec::LoadEmbedded(&load, filter), code);
        EXPECT_EQ(NamesBuilt(), names + 2);
        names = NamesBuilt();
        EXPECT_EQ(Codec::LoadEmbedded(&load, stream, filter, 100, 50), code);
        EXPECT_EQ(NamesBuilt(), names + 2);
        names = NamesBuilt();
        EXPECT_EQ(Codec::InfoEmbedded(&info, filter, 100, 50), code);
        EXPECT_EQ(NamesBuilt(), names + 2);
        // This entry point reports a failed load only as 0; the slot's own code comes from the
        // embedded calls.
        EXPECT_EQ(Codec::DynamicLoadFilter(nullptr, filter), 0);
        ExpectSetAsBefore();
    }
}

TEST_F(DelegationTest, SiblingThatAppearsLaterIsLoadedThen) {
    PIXMORA_REQUIRE_EMPTY_SIBLING_TABLE();
    Tests::UseFakeCodecs("empty");
    EXPECT_EQ(Codec::LoadEmbedded(&load, stream, EPS_FILTER_TIF, 0, 0), RESULT_TIF_CODEC_MISSING);
    // Switches to the recording variant after the failed load. The next call succeeds only if that
    // failure left the slot open for another try.
    SiblingState& tif = Recording(EPS_FILTER_TIF);
    EXPECT_EQ(Codec::LoadEmbedded(&load, stream, EPS_FILTER_TIF, 0, 0), RESULT_SUCCESS);
    EXPECT_EQ(tif.Calls().size(), 1u);
}

TEST_F(DelegationTest, LoadedSiblingIsReusedWithoutBuildingANameAgain) {
    PIXMORA_REQUIRE_EMPTY_SIBLING_TABLE();
    SiblingState& wmf = Recording(EPS_FILTER_WMF);
    const unsigned long names = NamesBuilt();
    EXPECT_EQ(Codec::DynamicLoadFilter(nullptr, EPS_FILTER_WMF), 1);
    EXPECT_EQ(NamesBuilt(), names + 1); // the first attempt found it
    // Kept for the comparison below: later calls must leave this same pointer in the slot.
    Interfaces::IKernelCodec* loaded = FilterTable[EPS_FILTER_WMF].pCodec.load();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Codec::LoadEmbedded(&load, stream, EPS_FILTER_WMF, 0, 0), RESULT_SUCCESS);
    EXPECT_EQ(Codec::InfoEmbedded(&info, EPS_FILTER_WMF, 0, 0), RESULT_SUCCESS);
    EXPECT_EQ(Codec::LoadEmbedded(&load, EPS_FILTER_WMF), RESULT_SUCCESS);
    EXPECT_EQ(Codec::DynamicLoadFilter(nullptr, EPS_FILTER_WMF), 1);
    EXPECT_EQ(NamesBuilt(), names + 1);
    EXPECT_EQ(FilterTable[EPS_FILTER_WMF].pCodec.load(), loaded);
    EXPECT_EQ(wmf.constructions.load(), 1);
    // Two loads and one description; the two DynamicLoadFilter calls load the sibling without
    // calling into it.
    EXPECT_EQ(wmf.Calls().size(), 3u);
    // The other slots were not touched.
    EXPECT_EQ(FilterTable[EPS_FILTER_PDF].pCodec.load(), nullptr);
    EXPECT_EQ(FilterTable[EPS_FILTER_TIF].pCodec.load(), nullptr);
}

// One object per codec module in a process: what the table loaded is what the kernel's own
// registry uses, and the other way round.
TEST_F(DelegationTest, TheKernelAndTheTableShareOneSiblingObject) {
    // Both directions are covered: the kernel creates the WMF sibling before the table asks for
    // it, and the table creates the TIF one before the kernel does.
    PIXMORA_REQUIRE_EMPTY_SIBLING_TABLE();
    SiblingState& wmf = Recording(EPS_FILTER_WMF);
    SiblingState& tif = Recording(EPS_FILTER_TIF);
    FILEINFO described;
    FileOptions wmfOnly;
    wmfOnly.Codec = "WMF";
    ASSERT_EQ(Pxm_FileInfo(PIXMORA_SOURCE_DIR "/README.md", described, wmfOnly), RESULT_SUCCESS);
    EXPECT_EQ(Codec::DynamicLoadFilter(nullptr, EPS_FILTER_WMF), 1);
    EXPECT_EQ(wmf.constructions.load(), 1);

    EXPECT_EQ(Codec::DynamicLoadFilter(nullptr, EPS_FILTER_TIF), 1);
    FileOptions tifOnly;
    tifOnly.Codec = "TIF";
    ASSERT_EQ(Pxm_FileInfo(PIXMORA_SOURCE_DIR "/README.md", described, tifOnly), RESULT_SUCCESS);
    EXPECT_EQ(tif.constructions.load(), 1);
    EXPECT_EQ(tif.Calls().size(), 1u);
}

TEST_F(DelegationTest, ModuleWithoutACodecIsMissingAfterOneAttempt) {
    PIXMORA_REQUIRE_EMPTY_SIBLING_TABLE();
    for (const char* variant : {"notype", "notcodec"}) {
        SCOPED_TRACE(variant);
        Tests::UseFakeCodecs(variant);
        for (int32_t filter = 0; filter < EPS_FILTER_COUNT; ++filter) {
            const unsigned long names = NamesBuilt();
            EXPECT_EQ(Codec::LoadEmbedded(&load, stream, filter, 0, 0),
                      FilterTable[filter].nErrorIfMissing);
            // The module is found but gives no codec, and that ends the search. With the "empty"
            // variant nothing is found and the total rises by 2.
            EXPECT_EQ(NamesBuilt(), names + 1);
            EXPECT_EQ(Codec::DynamicLoadFilter(nullptr, filter), 0);
            EXPECT_EQ(FilterTable[filter].pCodec.load(), nullptr);
        }
    }
    ExpectSetAsBefore();
}

TEST_F(DelegationTest, ConstructorErrorIsAFailedAttempt) {
    PIXMORA_REQUIRE_EMPTY_SIBLING_TABLE();
    SiblingState& pdf = Recording(EPS_FILTER_PDF);
    pdf.constructThrows = true;
    const unsigned long names = NamesBuilt();
    EXPECT_EQ(Codec::LoadEmbedded(&load, EPS_FILTER_PDF), RESULT_PDF_CODEC_MISSING);
    EXPECT_EQ(NamesBuilt(), names + 2); // so the second attempt was made
    // Two names but one construction: the second attempt did not run the constructor again. The
    // successful call below brings the count to 2.
    EXPECT_EQ(pdf.constructions.load(), 1);
    pdf.constructThrows = false;
    EXPECT_EQ(Codec::LoadEmbedded(&load, EPS_FILTER_PDF), RESULT_SUCCESS);
    EXPECT_EQ(pdf.constructions.load(), 2);
}

using Tests::SIBLING_ENDINGS;
using Ending = Tests::SiblingEnding;

TEST_F(DelegationTest, SiblingsResultPassesUnchangedAndTheSetIsRestored) {
    SiblingState& tif = Recording(EPS_FILTER_TIF);
    for (const Ending& ending : SIBLING_ENDINGS) {
        SCOPED_TRACE(ending.name);
        tif.Set(ending.result, ending.throws);
        if (ending.throws) {
            EXPECT_THROW(Codec::LoadEmbedded(&load, stream, EPS_FILTER_TIF, 100, 50),
                         std::runtime_error);
            // The exception passes through the window, so the caller's operations must be put back
            // on that path too, not only on a normal return.
            ExpectSetAsBefore();
            EXPECT_THROW(Codec::InfoEmbedded(&info, EPS_FILTER_TIF, 100, 50), std::runtime_error);
            ExpectSetAsBefore();
            EXPECT_THROW(Codec::LoadEmbedded(&load, EPS_FILTER_TIF), std::runtime_error);
            ExpectSetAsBefore();
        } else {
            // Codes the codec has no meaning for, such as -4242 and 77, must come back as they are
            // and not be turned into a general error.
            EXPECT_EQ(Codec::LoadEmbedded(&load, stream, EPS_FILTER_TIF, 100, 50), ending.result);
            ExpectSetAsBefore();
            EXPECT_EQ(Codec::InfoEmbedded(&info, EPS_FILTER_TIF, 100, 50), ending.result);
            ExpectSetAsBefore();
            EXPECT_EQ(Codec::LoadEmbedded(&load, EPS_FILTER_TIF), ending.result);
            ExpectSetAsBefore();
        }
    }
    // Three calls for each ending, the throwing one included: 6 endings give 18 calls.
    EXPECT_EQ(tif.Calls().size(), 3 * std::size(SIBLING_ENDINGS));
}

TEST_F(DelegationTest, SiblingSeesTheSectionAsAWholeFile) {
    SiblingState& tif = Recording(EPS_FILTER_TIF);
    // Copied before the calls, so a change to the record's file name would show in the comparison
    // below.
    const std::optional<std::string> name = load.pszFile;
    ASSERT_EQ(Codec::LoadEmbedded(&load, stream, EPS_FILTER_TIF, 100, 50), RESULT_SUCCESS);
    ASSERT_EQ(Codec::InfoEmbedded(&info, EPS_FILTER_TIF, 100, 50), RESULT_SUCCESS);
    const std::vector<SiblingCall> calls = tif.Calls();
    ASSERT_EQ(calls.size(), 2u);

    const SiblingCall& loaded = calls[0];
    EXPECT_EQ(loaded.entry, "fltLoad");
    EXPECT_EQ(loaded.recordAddress, &load); // the caller's own record, unchanged
    EXPECT_EQ(loaded.pszFile, name);
    EXPECT_EQ(loaded.stream, stream); // the window's Open answers with the caller's stream
    // Reads run past the section's 50 bytes: the window does not bound them.
    EXPECT_EQ(loaded.firstBytes, Tests::PatternBytes(100, 64));
    // Positions are counted from the section's start: 0 here is byte 100 of the file, and 4 is
    // byte 104, as bytesAtFour shows.
    EXPECT_EQ(loaded.seekStart, 0);
    EXPECT_EQ(loaded.seekFour, 4);
    EXPECT_EQ(loaded.bytesAtFour, Tests::PatternBytes(104, 4));
    // Four bytes read from position 4 leave the stream at 8.
    EXPECT_EQ(loaded.seekCurrent, 8);
    // The end is that of the file, not of the section: 500 - 100 = 400, although a length of 50
    // was passed.
    EXPECT_EQ(loaded.seekEnd, 400);

    const SiblingCall& described = calls[1];
    EXPECT_EQ(described.entry, "fltInfo");
    EXPECT_EQ(described.recordAddress, &info);
    EXPECT_EQ(described.fd, stream);
    EXPECT_EQ(described.seekFirst, 0);
    EXPECT_EQ(described.firstBytes, Tests::PatternBytes(100, 64));
    EXPECT_EQ(described.seekEnd, 400);
    EXPECT_EQ(fileInfo.Width, Tests::FAKE_WIDTH);

    // The sibling's close left the stream open for the caller.
    ExpectSetAsBefore();
    // With the window gone, 0 is again the start of the file and no longer byte 100.
    EXPECT_EQ(set.Seek(stream, 0, SEEK_FROM_START), 0);
    uint8_t byte = 0;
    EXPECT_EQ(set.Read(stream, &byte, 1), 1u);
}

TEST_F(DelegationTest, FirstFormLoadsWithTheCallersRedirectsAsTheyAre) {
    SiblingState& pdf = Recording(EPS_FILTER_PDF);
    ASSERT_EQ(Codec::LoadEmbedded(&load, EPS_FILTER_PDF), RESULT_SUCCESS);
    const std::vector<SiblingCall> calls = pdf.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].recordAddress, &load);
    EXPECT_NE(calls[0].stream, nullptr);
    EXPECT_NE(calls[0].stream, stream); // its own stream, through the caller's Open
    EXPECT_EQ(calls[0].firstBytes, Tests::PatternBytes(0, 64));
    // No window here, so the end is the full 500 where a window at 100 gives 400.
    EXPECT_EQ(calls[0].seekEnd, 500);
    // One open by SetUp() and one by the sibling; the single close is the sibling's, so the
    // caller's stream stays open.
    EXPECT_EQ(counting.counts().opensByName.at("file.eps"), 2);
    EXPECT_EQ(counting.counts().closesByName.at("file.eps"), 1);
}

TEST_F(DelegationTest, OffsetsAreUnsigned32BitValues) {
    Recording(EPS_FILTER_WMF);
    // A negative offset is read as its unsigned 32-bit value: -1 becomes 4294967295 and INT_MIN
    // becomes 2147483648, while INT_MAX keeps its value.
    for (const auto& [offset, base] : {std::pair<int32_t, int64_t>{-1, 4294967295LL},
                                       {INT_MIN, 2147483648LL},
                                       {INT_MAX, 2147483647LL}}) {
        SCOPED_TRACE(offset);
        // The list is never cleared between rounds, so its length before the call is the index of
        // the first seek the call makes.
        const size_t seeks = counting.counts().seeks.size();
        ASSERT_EQ(Codec::LoadEmbedded(&load, stream, EPS_FILTER_WMF, offset, -1), RESULT_SUCCESS);
        // The window's Open placed the stream at its base through the caller's Seek.
        ASSERT_GT(counting.counts().seeks.size(), seeks);
        EXPECT_EQ(counting.counts().seeks[seeks], (Tests::SeekCall{base, SEEK_FROM_START}));
    }
}

TEST_F(DelegationTest, WindowNeedsARecord) {
    Tests::UseFakeCodecs("recording");
    // The slot is valid here, so the refusal can only come from the null record.
    EXPECT_EQ(Codec::LoadEmbedded(nullptr, stream, EPS_FILTER_TIF, 0, 0), RESULT_INVALID_PARAMETER);
    EXPECT_EQ(Codec::InfoEmbedded(nullptr, EPS_FILTER_TIF, 0, 0), RESULT_INVALID_PARAMETER);
}

TEST_F(DelegationTest, EightThreadsAtOnceCreateOneSibling) {
    PIXMORA_REQUIRE_EMPTY_SIBLING_TABLE();
    SiblingState& tif = Recording(EPS_FILTER_TIF);
    // A slow constructor keeps the first load going while the others arrive.
    tif.constructDelayMs = 100;
    constexpr int threads = 8;
    // Holds each worker until all eight have arrived, so that their calls overlap.
    std::latch start(threads);
    // Starts at -1, which is neither answer of DynamicLoadFilter. Each worker writes its own
    // element, so the vectors need no lock.
    std::vector<int32_t> results(threads, -1);
    std::vector<Interfaces::IKernelCodec*> seen(threads, nullptr);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
            start.arrive_and_wait();
            results[i] = Codec::DynamicLoadFilter(nullptr, EPS_FILTER_TIF);
            // Read right after the call returns: the slot must be filled by then also for threads
            // that did not create the sibling.
            seen[i] = FilterTable[EPS_FILTER_TIF].pCodec.load();
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(tif.constructions.load(), 1);
    for (int i = 0; i < threads; ++i) {
        EXPECT_EQ(results[i], 1);
        EXPECT_EQ(seen[i], seen[0]);
    }
    EXPECT_NE(seen[0], nullptr);
}

} // namespace
} // namespace Pixmora::Kernel::Codecs
