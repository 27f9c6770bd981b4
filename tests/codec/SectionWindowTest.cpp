/*
 * Checks how a SectionWindow makes part of a stream look like a stream of its own. Constructing
 * one replaces Open, Seek and Close in a redirect set and leaves Read and Write alone; the test
 * then gives it a stream and a base, calls through the set and compares with where the stream
 * itself stands. RestoreRedirects puts the saved operations back, innermost window first when they
 * are nested. The counting set beneath shows which calls get through to the original operations.
 */
#include "delegate/SectionWindow.h"

#include "kernel/Streams.h"
#include "tests/support/CountingRedirects.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace Pixmora::Kernel::Codecs {
namespace {

using Tests::CountingRedirects;
using Tests::OwnOperations;

// The pattern repeats after 251 bytes and not 256, so a position that is off by 256 shows up: byte
// 0 holds 0 and byte 256 holds 5.
uint8_t ByteAt(int64_t position) {
    return static_cast<uint8_t>(position % 251);
}

// A window whose BaseOffset is 100 over a stream of 500 bytes.
class SectionWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<uint8_t> bytes(500);
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = ByteAt(static_cast<int64_t>(i));
        }
        files.Put("data", std::move(bytes));
        stream = counting.set.Open("data", OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
        ASSERT_NE(stream, nullptr);
    }
    // Closes through the set, so a test must have removed its windows by now: with one installed,
    // Close would leave the stream open.
    void TearDown() override { counting.set.Close(stream); }

    // Where the underlying stream stands, asked of the stream itself.
    int64_t Position() { return stream->Seek(0, SEEK_FROM_CURRENT); }

    // Declared in the order of dependence: counting wraps redirects over files, and set refers
    // into counting.
    MemoryFileSystem files;
    CountingRedirects counting{MemoryRedirects(files)};
    KernelCodecsRedirects& set = counting.set;
    KernelStream* stream = nullptr;
};

TEST_F(SectionWindowTest, OpenAnswersEveryNameWithTheStreamAtTheBase) {
    SectionWindow window(set);
    window.Stream = stream;
    window.BaseOffset = 100;
    struct Case {
        const char* name;
        int32_t mode, access, share;
    };
    const Case cases[] = {{"data", 3, 1, 1}, {"", 2, 3, 2}, {"/no/such/file", 2, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves the stream away from the base, so that standing at 100 afterwards is the work of
        // Open.
        stream->Seek(7, SEEK_FROM_START);
        EXPECT_EQ(set.Open(c.name, c.mode, c.access, c.share), stream);
        EXPECT_EQ(Position(), 100);
        // Close leaves the stream open where it stands: reading goes on at byte 100.
        set.Close(stream);
        uint8_t byte = 0;
        ASSERT_EQ(set.Read(stream, &byte, 1), 1u);
        EXPECT_EQ(byte, ByteAt(100));
    }
    EXPECT_EQ(counting.counts().close, 0);
    RestoreRedirects(window, set);
}

TEST_F(SectionWindowTest, SeeksCountFromTheSectionStart) {
    SectionWindow window(set);
    window.Stream = stream;
    window.BaseOffset = 100;
    window.Size = 50; // read by nothing: the end is the whole stream's
    struct Step {
        int64_t offset;
        int32_t origin;
        int64_t returned;
        int64_t underlying;
    };
    // The steps build on one another: 10 from the current 24 gives 34, which is 134 in the stream.
    // The end is 500 less the base, so 400. The last step lands at 50, before the section, and is
    // reported as -50 instead of being refused.
    const Step steps[] = {
        {0, SEEK_FROM_START, 0, 100},     {24, SEEK_FROM_START, 24, 124},
        {10, SEEK_FROM_CURRENT, 34, 134}, {-34, SEEK_FROM_CURRENT, 0, 100},
        {0, SEEK_FROM_END, 400, 500},     {-450, SEEK_FROM_END, -50, 50},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.offset << " from " << s.origin);
        EXPECT_EQ(set.Seek(stream, s.offset, s.origin), s.returned);
        EXPECT_EQ(Position(), s.underlying);
    }
    RestoreRedirects(window, set);
}

TEST_F(SectionWindowTest, ReadsRunPastTheSectionToTheStreamEnd) {
    SectionWindow window(set);
    window.Stream = stream;
    window.BaseOffset = 100;
    window.Size = 50;
    KernelStream* opened = set.Open("section", OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
    std::vector<uint8_t> buffer(450);
    // From the base of 100 the stream has 400 of the 450 bytes asked for, and the Size of 50 does
    // not shorten the read.
    ASSERT_EQ(set.Read(opened, buffer.data(), 450), 400u);
    for (size_t i = 0; i < 400; ++i) {
        ASSERT_EQ(buffer[i], ByteAt(100 + static_cast<int64_t>(i))) << "at " << i;
    }
    RestoreRedirects(window, set);
}

TEST_F(SectionWindowTest, WindowAtZeroBehavesLikeTheStream) {
    SectionWindow window(set);
    window.Stream = stream;
    EXPECT_EQ(window.BaseOffset, 0);
    EXPECT_EQ(window.Size, -1);
    // The window answers with its own stream even when asked to create a file of another name.
    EXPECT_EQ(set.Open("other", OPEN_MODE_CREATE, ACCESS_READ_WRITE, SHARE_WRITE), stream);
    EXPECT_EQ(set.Seek(stream, 123, SEEK_FROM_START), 123);
    EXPECT_EQ(set.Seek(stream, 7, SEEK_FROM_CURRENT), 130);
    EXPECT_EQ(set.Seek(stream, -1, SEEK_FROM_END), 499);
    set.Close(stream);
    EXPECT_EQ(Position(), 499);
    RestoreRedirects(window, set);
}

TEST_F(SectionWindowTest, ReadAndWriteStayTheSetsOwn) {
    EXPECT_EQ(counting.Probe(), OwnOperations::All());
    {
        SectionWindow window(set);
        window.Stream = stream;
        window.BaseOffset = 100;
        const OwnOperations during = counting.Probe();
        EXPECT_FALSE(during.open);
        EXPECT_FALSE(during.seek);
        EXPECT_TRUE(during.read);
        EXPECT_TRUE(during.write);
        // The window moves the stream through the seek it replaced.
        const int seeksBefore = counting.counts().seek;
        // Position 5 in the window reaches the original seek as 105, in exactly one call.
        set.Seek(stream, 5, SEEK_FROM_START);
        EXPECT_EQ(counting.counts().seek, seeksBefore + 1);
        EXPECT_EQ(counting.counts().seeks.back(), (Tests::SeekCall{105, SEEK_FROM_START}));
        EXPECT_EQ(RestoreRedirects(window, set), 1);
    }
    EXPECT_EQ(counting.Probe(), OwnOperations::All());
}

TEST_F(SectionWindowTest, RestoringPutsBackWhatWasThereWhateverTheSetHoldsNow) {
    SectionWindow window(set);
    window.Stream = stream;
    window.BaseOffset = 100;
    set.Seek = [](KernelStream*, int64_t, int32_t) -> int64_t { return -77; };
    // Restoring does not look at what Seek holds now; the saved operation replaces it.
    EXPECT_EQ(RestoreRedirects(window, set), 1);
    EXPECT_EQ(counting.Probe(), OwnOperations::All());
    // A window is restored once: a second restore leaves the set alone.
    set.Open = [](const std::string&, int32_t, int32_t, int32_t) -> KernelStream* {
        return nullptr;
    };
    // The result is 1 again, so it does not tell a first restore from a repeated one. The Open
    // assigned above staying in place does.
    EXPECT_EQ(RestoreRedirects(window, set), 1);
    EXPECT_FALSE(counting.Probe().open);
}

TEST_F(SectionWindowTest, NestedWindowsAddTheirBases) {
    SectionWindow outer(set);
    outer.Stream = stream;
    outer.BaseOffset = 100;
    {
        // The inner window saves the outer one's operations and calls them, so the bases add up:
        // 50 plus 100 puts its start at 150, position 10 at 160 and its end at 500 less 150, which
        // is 350.
        SectionWindow inner(set);
        inner.Stream = stream;
        inner.BaseOffset = 50;
        EXPECT_EQ(set.Open("x", OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ), stream);
        EXPECT_EQ(Position(), 150);
        EXPECT_EQ(set.Seek(stream, 10, SEEK_FROM_START), 10);
        EXPECT_EQ(Position(), 160);
        EXPECT_EQ(set.Seek(stream, 0, SEEK_FROM_END), 350);
        // Removed in the reverse order of installation.
        RestoreRedirects(inner, set);
    }
    // With the inner window gone, only the outer base of 100 counts.
    EXPECT_EQ(set.Seek(stream, 0, SEEK_FROM_START), 0);
    EXPECT_EQ(Position(), 100);
    RestoreRedirects(outer, set);
    EXPECT_EQ(counting.Probe(), OwnOperations::All());
    EXPECT_EQ(set.Seek(stream, 0, SEEK_FROM_START), 0);
    EXPECT_EQ(Position(), 0);
}

TEST_F(SectionWindowTest, InstallationIsUndoneWhenAnErrorLeavesTheScope) {
    // WindowInstallation removes its window when the exception unwinds the block, so no
    // RestoreRedirects call is needed.
    EXPECT_THROW(
        {
            WindowInstallation installed(set, stream, 100, 50);
            EXPECT_EQ(installed.Window().Size, 50);
            EXPECT_FALSE(counting.Probe().seek);
            throw std::runtime_error("sibling failed");
        },
        std::runtime_error);
    EXPECT_EQ(counting.Probe(), OwnOperations::All());
}

TEST_F(SectionWindowTest, ExtremeOffsetsWrapInsteadOfOverflowing) {
    // Positions far outside any stream: the window's arithmetic must stay defined (UBSan).
    SectionWindow window(set);
    window.Stream = stream;
    // Base plus offset is twice INT64_MAX in the first seek, which wraps to -2 in 64 bits, while
    // signed overflow would be undefined. The returned positions are not compared; what counts is
    // that the calls complete and the set can be restored.
    window.BaseOffset = INT64_MAX;
    set.Seek(stream, INT64_MAX, SEEK_FROM_START);
    set.Seek(stream, INT64_MIN, SEEK_FROM_CURRENT);
    RestoreRedirects(window, set);
    EXPECT_EQ(counting.Probe(), OwnOperations::All());
}

} // namespace
} // namespace Pixmora::Kernel::Codecs
