// DOS EPS files whose sibling codecs are all missing: this test program runs with a codec
// directory that holds no module.

#include "InfoFixture.h"

#include "host/Results.h"
#include "inspect/EpsGetInfo.h"
#include "support/DosEpsHeader.h"
#include "tests/support/DosEps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;
using PixmoraTest::InfoFixture;

// Builds DOS EPS files in memory from a table of section offsets and lengths, and checks how
// describing them ends when no sibling codec can be loaded. DosHeader turns the table into header
// bytes and DosFile appends a PostScript section and a preview. The tests then look at the result,
// the untouched file information and the recorded seeks and reads, which show the sections that
// were tried.
struct Sections {
    uint32_t psOffset = 0, psLength = 0, wmfOffset = 0, wmfLength = 0, tiffOffset = 0,
             tiffLength = 0;
};

std::string DosHeader(const Sections& s) {
    // The values are positional: PostScript, WMF, then TIFF, each as offset and length.
    const std::vector<uint8_t> bytes =
        Pixmora::Tests::DosEpsHeaderBytes({EPS_DOS_MAGIC, s.psOffset, s.psLength, s.wmfOffset,
                                           s.wmfLength, s.tiffOffset, s.tiffLength, 0xFFFF});
    return std::string(bytes.begin(), bytes.end());
}

const std::string POSTSCRIPT = "%!PS-Adobe-3.0 EPSF-3.0\r\n10 10 8 [] {} image\r\n";
const std::string PREVIEW(64, 'P');

// Takes psOffset as a flag: any nonzero value becomes 30, where the PostScript text starts right
// after the header. Both bodies are appended even if the header names neither.
std::string DosFile(Sections s) {
    s.psOffset = s.psOffset != 0 ? 30 : 0;
    return DosHeader(s) + POSTSCRIPT + PREVIEW;
}

TEST_F(InfoFixture, AnswersZeroWhenEverySiblingIsMissing) {
    const uint32_t psLength = static_cast<uint32_t>(POSTSCRIPT.size());
    // The PostScript text is 46 bytes long, so the preview starts at 76.
    const uint32_t preview = 30 + psLength;
    const std::vector<std::pair<const char*, Sections>> cases = {
        {"PostScript and TIFF", {1, psLength, 0, 0, preview, 64}},
        {"PostScript and WMF", {1, psLength, preview, 64, 0, 0}},
        {"PostScript, TIFF and WMF", {1, psLength, preview, 64, preview, 64}},
        {"PostScript only", {1, psLength, 0, 0, 0, 0}},
        {"no section at all", {}},
    };
    for (const auto& [name, sections] : cases) {
        SCOPED_TRACE(name);
        // Puts the marks back, so that the checks below cannot pass or fail on what an earlier
        // case left.
        ResetInfo();
        // The missing-codec codes never come out.
        EXPECT_EQ(Describe(DosFile(sections)), RESULT_NOT_RECOGNISED);
        EXPECT_EQ(info.Format, MARK);
        EXPECT_EQ(info.Width, MARK);
        EXPECT_EQ(info.TotalPages, MARK);
    }
}

TEST_F(InfoFixture, ProbesThePostScriptSectionUnlessThePreviewIsAskedFor) {
    const uint32_t psLength = static_cast<uint32_t>(POSTSCRIPT.size());
    const Sections sections{1, psLength, 0, 0, 30 + psLength, 64};

    EXPECT_EQ(Describe(DosFile(sections)), RESULT_NOT_RECOGNISED);
    ASSERT_EQ(io.counts().seeks.size(), 3u); // the start, the section, the start again
    EXPECT_EQ(io.counts().seeks[1].offset, 30);
    // The header, then as many bytes again from the section to see what it starts with.
    EXPECT_EQ(io.counts().readCounts, (std::vector<int32_t>{30, 30}));

    LOADFILEOPTION options;
    options.Flags = EPS_LOAD_USE_PREVIEW;
    EXPECT_EQ(Describe(DosFile(sections), &options), RESULT_NOT_RECOGNISED);
    // Preferring the preview skips the probe: the header is read, and there is no seek to offset
    // 30.
    EXPECT_EQ(io.counts().seeks.size(), 1u);
    EXPECT_EQ(io.counts().readCounts, (std::vector<int32_t>{30}));
}

TEST_F(InfoFixture, GivesUpWhenThePostScriptSectionIsShorterThanAHeader) {
    // The section starts 10 bytes before the end of the file: the previews are not tried.
    const std::string head = DosHeader({0, 0, 0, 0, 30, 64}) + PREVIEW;
    // Only the size of head is used: 30 + 64 = 94, so the section starts at 84. A probe for 30
    // bytes there finds 10, and the valid TIFF entry at 30 must not be used instead.
    const std::string file =
        DosHeader({static_cast<uint32_t>(head.size() - 10), 10, 0, 0, 30, 64}) + PREVIEW;
    EXPECT_EQ(Describe(file), RESULT_NOT_RECOGNISED);
    EXPECT_EQ(io.counts().seeks.size(), 2u); // no seek back: nothing else is tried
    EXPECT_EQ(info.Format, MARK);
}

} // namespace
