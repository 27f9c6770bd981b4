// How the writer fails: the failure table, the flags word, and the release of what it holds.

#include "FailingNothrowNew.h"
#include "SaveFixture.h"

#include "format/LineFormat.h"
#include "host/Results.h"
#include "save/EpsSave.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace PixmoraTest {
namespace {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;

using Log = std::vector<std::string>;

// A save of one case of a table, apart from the fixture's: recording files and a fake conversion
// that share one log, and an 8-bit save record of `source` over them.
struct CaseSave {
    // Starts from a record that would save, so that a test can spoil or rearrange one thing and
    // know what the result comes from.
    explicit CaseSave(BitmapHandle& source) : record(files.set) {
        record.pszFile = SAVE_FILE_NAME;
        record.pBitmap = &source;
        record.nBits = 8;
        conversion.Install(record);
    }
    // The order of the members matters: files and conversion take the log when they are built, and
    // record is built from files.set, so each must come after what it uses.
    Log log;
    CountingMemoryFiles files{&log};
    FakeSaveConversion conversion{log};
    SAVEDISPATCH record;
};

using EpsSaveRefusals = SaveFixture;

// The load record is a valid kernel record of the wrong type, so the codec must check the type and
// not only for null.
TEST_F(EpsSaveRefusals, NoRecordOrRecordOfAnotherType) {
    EXPECT_EQ(EpsSave(nullptr), RESULT_INVALID_PARAMETER);
    EXPECT_EQ(codec.fltSave(nullptr), RESULT_INVALID_PARAMETER);
    LOADDISPATCH load(redirects);
    load.pszFile = FILE_NAME;
    EXPECT_EQ(codec.fltSave(&load), RESULT_INVALID_PARAMETER);
    EXPECT_TRUE(log.empty());
}

// Each refusal happens before anything is called: no delegate, no file, and the caller's flags
// stay as they were.
TEST_F(EpsSaveRefusals, RefusedBeforeAnythingIsCalled) {
    struct Case {
        const char* what;
        // Each function changes one thing in a good record. None captures anything, which lets it
        // convert to a plain function pointer.
        void (*spoil)(SAVEDISPATCH&);
        int32_t result;
    };
    const Case cases[] = {
        {"no file name", [](SAVEDISPATCH& r) { r.pszFile.reset(); }, RESULT_INVALID_PARAMETER},
        {"no bitmap", [](SAVEDISPATCH& r) { r.pBitmap = nullptr; }, RESULT_INVALID_PARAMETER},
        {"no redirect set", [](SAVEDISPATCH& r) { r.pRedirects = nullptr; },
         RESULT_INVALID_PARAMETER},
        {"no SaveFileInit", [](SAVEDISPATCH& r) { r.SaveFileInit = nullptr; },
         RESULT_INVALID_PARAMETER},
        {"no SaveFileGetRows", [](SAVEDISPATCH& r) { r.SaveFileGetRows = nullptr; },
         RESULT_INVALID_PARAMETER},
        {"no SaveFileClean", [](SAVEDISPATCH& r) { r.SaveFileClean = nullptr; },
         RESULT_INVALID_PARAMETER},
        {"1 bit", [](SAVEDISPATCH& r) { r.nBits = 1; }, RESULT_BITS_PER_PIXEL},
        {"4 bits", [](SAVEDISPATCH& r) { r.nBits = 4; }, RESULT_BITS_PER_PIXEL},
        {"24 bits", [](SAVEDISPATCH& r) { r.nBits = 24; }, RESULT_BITS_PER_PIXEL},
        {"32 bits", [](SAVEDISPATCH& r) { r.nBits = 32; }, RESULT_BITS_PER_PIXEL},
        {"0 bits", [](SAVEDISPATCH& r) { r.nBits = 0; }, RESULT_BITS_PER_PIXEL},
    };
    for (const Case& c : cases) {
        CaseSave save(source);
        SAVEDISPATCH& r = save.record;
        r.uFlags = 0;
        c.spoil(r);
        EXPECT_EQ(EpsSave(&r), c.result) << c.what;
        EXPECT_TRUE(save.log.empty()) << c.what;
        EXPECT_FALSE(save.files.Exists(FILE_NAME)) << c.what;
        // A save that gets as far as Init leaves 0x800 in this word, so 0 shows that the writer
        // stopped earlier.
        EXPECT_EQ(r.uFlags, 0u) << c.what;
    }
}

using EpsSaveFailures = SaveFixture;

TEST_F(EpsSaveFailures, InitRefusalIsPassedOnAfterClean) {
    // 0 is among the refusals: the writer must pass on what Init returned, and must not take a
    // value that is not negative for success.
    for (const int32_t refusal : {0, -1, -27, -60}) {
        log.clear();
        conversion.initResult = refusal;
        record.uFlags = 0;
        EXPECT_EQ(Save(), refusal);
        // Clean follows even a refused Init, and no file is opened between them.
        EXPECT_EQ(log, (Log{"init", "clean"})) << refusal;
        EXPECT_FALSE(files.Exists(FILE_NAME));
        EXPECT_EQ(record.uFlags, 0x800u);
    }
}

TEST_F(EpsSaveFailures, NoStreamGivesFileCreate) {
    files.failOpen = true;
    EXPECT_EQ(Save(), RESULT_FILE_CREATE);
    EXPECT_EQ(log, (Log{"init", "open", "clean"}));
    EXPECT_EQ(conversion.cleanCalls, 1);
    // There is no stream to close, yet the conversion is still cleaned up.
    EXPECT_EQ(files.counts().close, 0);
}

TEST_F(EpsSaveFailures, NoLineBufferLeavesLineOneOnly) {
    // Makes the allocation of the writer's line buffer fail. The file is open by then and its
    // first line written, so that line stays in the file and no row is asked for.
    FailNextNothrowArray(EPS_LINE_SIZE);
    EXPECT_EQ(Save(), RESULT_NO_MEMORY);
    // Shows that the failure was really met. Without this check the test could no longer tell if
    // the writer asked for another size.
    EXPECT_TRUE(NothrowArrayFailed());
    EXPECT_EQ(File(), "%!PS-Adobe-3.0 EPSF-3.0\r\n");
    EXPECT_EQ(log, (Log{"init", "open", "close", "clean"}));
}

TEST_F(EpsSaveFailures, RowThatCannotBeHadEndsTheFileWithoutTrailer) {
    SetSize(3, 10);
    conversion.failOnCall = 3;
    conversion.failResult = -7;
    EXPECT_EQ(Save(), -7);
    EXPECT_EQ(conversion.getRowsCalls, 3);
    const auto lines = Lines(File());
    // The prologue and two rows: the third call failed, so there is neither a third row nor a
    // trailer.
    ASSERT_EQ(lines.size(), PROLOGUE_LINES + 2);
    EXPECT_EQ(lines.back(), "070A0D"); // row 1: samples 7, 10, 13 of the fake
    EXPECT_EQ(log.back(), "clean");
    // The stream is closed before the conversion is cleaned up, on this failing path as on the
    // successful one.
    EXPECT_EQ(log[log.size() - 2], "close");
    EXPECT_EQ(files.counts().close, 1);
    EXPECT_EQ(conversion.cleanCalls, 1);
}

TEST_F(EpsSaveFailures, ProgressCallbackStopIsTheResult) {
    // A callback that stops the save makes the kernel's GetRows return its value, which is any
    // value but 1, success-like ones included.
    for (const int32_t stop : {0, 2, -100}) {
        log.clear();
        SetSize(2, 4);
        // The count must start again for each value. Otherwise it would already stand at 2, the
        // second call would not be met and the save would succeed.
        conversion.getRowsCalls = 0;
        conversion.failOnCall = 2;
        conversion.failResult = stop;
        EXPECT_EQ(Save(), stop);
        EXPECT_EQ(File().find("%%Trailer"), std::string::npos);
    }
}

// A short write where it is noticed, or where it is not.
TEST_F(EpsSaveFailures, ShortWrites) {
    struct Case {
        const char* what;
        // Takes the index of the write, from 0, and its bytes. The prologue takes PROLOGUE_LINES
        // writes and each row two, so the first row ends at index PROLOGUE_LINES + 1 and the third
        // at PROLOGUE_LINES + 5.
        std::function<bool(size_t, std::string_view)> shortWrite;
        int32_t result;
        // A short write at the end of a row stops the rows, so the first row's failure leaves 1
        // call. The last row's failure comes after all 3, as does that of showpage.
        int rowsAsked;
    };
    // 3 rows of 61 samples: each row is a line of 120 digits and one of 2.
    const Case cases[] = {
        {"line 1", [](size_t i, std::string_view) { return i == 0; }, RESULT_SUCCESS, 3},
        {"a prologue line", [](size_t i, std::string_view) { return i == 4; }, RESULT_SUCCESS, 3},
        {"a full 120-digit line",
         [](size_t, std::string_view b) { return b.size() == 122 && b[0] == '0'; }, RESULT_SUCCESS,
         3},
        {"the trailer comment", [](size_t, std::string_view b) { return b == "%%Trailer\r\n"; },
         RESULT_SUCCESS, 3},
        {"the end of the first row",
         [](size_t i, std::string_view) { return i == PROLOGUE_LINES + 1; }, RESULT_FILE_WRITE, 1},
        {"the end of the last row",
         [](size_t i, std::string_view) { return i == PROLOGUE_LINES + 5; }, RESULT_FILE_WRITE, 3},
        {"showpage", [](size_t, std::string_view b) { return b == "showpage\r\n"; },
         RESULT_FILE_WRITE, 3},
    };
    for (const Case& c : cases) {
        BitmapHandle caseSource;
        caseSource.Width = 61;
        // 61 samples are 122 hex digits, two more than a full line holds, so both a full line and
        // a row's end are written for each row.
        caseSource.Height = 3;
        CaseSave save(caseSource);
        save.conversion.saveWidth = 61;
        save.conversion.saveHeight = 3;
        save.files.shortWrite = c.shortWrite;

        EXPECT_EQ(EpsSave(&save.record), c.result) << c.what;
        EXPECT_EQ(save.conversion.getRowsCalls, c.rowsAsked) << c.what;
        // The trailer is written however the rows ended.
        const std::vector<std::string> writes = save.files.Writes();
        ASSERT_GE(writes.size(), 2u) << c.what;
        // This differs from a row that cannot be had: after a failed write both trailer lines
        // still follow, while after a failed GetRows neither does.
        EXPECT_EQ(writes[writes.size() - 2], "%%Trailer\r\n") << c.what;
        EXPECT_EQ(writes.back(), "showpage\r\n") << c.what;
        EXPECT_EQ(save.log.back(), "clean") << c.what;
        EXPECT_EQ(save.files.counts().close, 1) << c.what;
        EXPECT_EQ(save.conversion.cleanCalls, 1) << c.what;
    }
}

TEST_F(EpsSaveFailures, SuccessfulSaveClosesThenCleans) {
    SetSize(2, 2);
    EXPECT_EQ(Save(), RESULT_SUCCESS);
    // The rows are asked for one at a time, from the top.
    EXPECT_EQ(log, (Log{"init", "open", "rows 0", "rows 1", "close", "clean"}));
}

TEST_F(EpsSaveFailures, ConversionWithoutSaveBitmapOrRowBufferIsRefused) {
    // Init itself succeeds here but hands back no save bitmap. The writer must check what it was
    // given before it opens the file, and still clean up.
    conversion.giveNoSaveBitmap = true;
    EXPECT_EQ(Save(), RESULT_INVALID_PARAMETER);
    EXPECT_EQ(log, (Log{"init", "clean"}));
    EXPECT_FALSE(files.Exists(FILE_NAME));

    // The first fault is taken back, so that the second refusal rests on the missing row buffer
    // alone.
    conversion.giveNoSaveBitmap = false;
    conversion.giveNoRowBuffer = true;
    log.clear();
    EXPECT_EQ(Save(), RESULT_INVALID_PARAMETER);
    EXPECT_EQ(log, (Log{"init", "clean"}));
    EXPECT_FALSE(files.Exists(FILE_NAME));
}

TEST_F(EpsSaveFailures, ErrorRaisedByARedirectPassesOnAfterCleanUp) {
    SetSize(2, 2);
    // A copy of the fixture's Write, taken before it is replaced. The new function forwards to the
    // copy; going through redirects.Write it would call itself.
    auto write = redirects.Write;
    int writes = 0;
    redirects.Write = [&](KernelStream* s, const uint8_t* b, int32_t n) -> uint32_t {
        // Counted from 1, this is the first write after the prologue, that of row 0. The stream is
        // open and the conversion is set up, so there is something to release.
        if (++writes == PROLOGUE_LINES + 1) {
            throw std::runtime_error("disk gone");
        }
        return write(s, b, n);
    };
    EXPECT_THROW(Save(), std::runtime_error);
    EXPECT_EQ(files.counts().close, 1);
    EXPECT_EQ(conversion.cleanCalls, 1);
    EXPECT_EQ(log.back(), "clean");
}

TEST_F(EpsSaveFailures, ErrorRaisedByTheConversionStillCleans) {
    // Only GetRows is replaced. Init and Clean are still the fake's, so its count shows that Clean
    // runs when the error comes from the conversion itself.
    record.SaveFileGetRows = [](BitmapHandle*, BitmapHandle*, uint8_t*, uint32_t, uint32_t,
                                uint32_t, const Interfaces::FILESAVECALLBACK&, void*,
                                SAVEFILESTRUCT*) -> int32_t { throw std::runtime_error("x"); };
    EXPECT_THROW(Save(), std::runtime_error);
    EXPECT_EQ(files.counts().close, 1);
    EXPECT_EQ(conversion.cleanCalls, 1);
}

// The flags word: the caller's uFlags with 0x800 set goes to SaveFileInit, and what Init leaves
// in it is written back on every path past Init and handed to GetRows and Clean.
TEST_F(EpsSaveFailures, FlagsWordIsWrittenBackOnEveryPathPastInit) {
    struct Case {
        const char* what;
        void (*arrange)(FakeSaveConversion&, CountingMemoryFiles&);
        int32_t result;
    };
    const Case cases[] = {
        {"success", [](FakeSaveConversion&, CountingMemoryFiles&) {}, RESULT_SUCCESS},
        {"init refused", [](FakeSaveConversion& c, CountingMemoryFiles&) { c.initResult = 0; }, 0},
        {"no stream", [](FakeSaveConversion&, CountingMemoryFiles& f) { f.failOpen = true; },
         RESULT_FILE_CREATE},
        {"row failed",
         [](FakeSaveConversion& c, CountingMemoryFiles&) {
             c.failOnCall = 1;
             c.failResult = -1;
         },
         -1},
        {"short showpage",
         [](FakeSaveConversion&, CountingMemoryFiles& f) {
             f.shortWrite = [](size_t, std::string_view b) { return b == "showpage\r\n"; };
         },
         RESULT_FILE_WRITE},
    };
    // What the fake's Init adds to the word. With 0x5 the word becomes 0x805, which shows that
    // Init's changes are kept and not just the writer's own 0x800.
    for (const uint32_t added : {0u, 0x5u}) {
        for (const Case& c : cases) {
            CaseSave save(source);
            FakeSaveConversion& caseConversion = save.conversion;
            SAVEDISPATCH& r = save.record;
            caseConversion.flagsToAdd = added;
            r.uFlags = 0;
            c.arrange(caseConversion, save.files);
            EXPECT_EQ(EpsSave(&r), c.result) << c.what;
            EXPECT_EQ(caseConversion.flagsAtInit, 0x800u) << c.what;
            EXPECT_EQ(r.uFlags, 0x800u | added) << c.what;
            EXPECT_EQ(caseConversion.flagsAtClean, 0x800u | added) << c.what;
            // A refused Init or a missing stream ends the save before any row, and then no flags
            // were seen there.
            if (caseConversion.getRowsCalls > 0) {
                EXPECT_EQ(caseConversion.flagsAtGetRows, 0x800u | added) << c.what;
            }
            EXPECT_EQ(caseConversion.cleanCalls, 1) << c.what;
        }
    }
}

TEST_F(EpsSaveFailures, CallersOtherFlagsAreKept) {
    // 0x3 with 0x800 set is 0x803: the writer adds its bit and does not replace the word.
    record.uFlags = 0x3;
    EXPECT_EQ(Save(), RESULT_SUCCESS);
    EXPECT_EQ(conversion.flagsAtInit, 0x803u);
    EXPECT_EQ(record.uFlags, 0x803u);
}

} // namespace
} // namespace PixmoraTest
