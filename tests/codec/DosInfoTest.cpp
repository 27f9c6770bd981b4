// Describing DOS EPS files through the codec's entry point, with the recording fake siblings:
// which section goes to which sibling, in which order, and what the description says.

#include "codec/Codec.h"
#include "host/FileInfo.h"
#include "host/FormatCodes.h"
#include "host/Records.h"
#include "host/Results.h"
#include "inspect/EpsGetInfo.h"
#include "kernel/Streams.h"
#include "support/DosEpsHeader.h"
#include "tests/codec/DelegationFixture.h"
#include "tests/modules/FakeSiblings.h"
#include "tests/support/DosEps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Pixmora::Kernel::Codecs {
namespace {

using Tests::SiblingCall;
using Tests::SiblingState;

constexpr int32_t MARK = -77;

// A PostScript section at 30, then a TIFF and a WMF preview of their own bytes; an offset of 0
// leaves a section out, as the header says.
struct DosFile {
    uint32_t psOffset = 30;
    std::string postScript = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 10 10\r\n";
    bool tiff = true;
    bool wmf = true;

    std::vector<uint8_t> Bytes() const {
        const Tests::DosEpsBuilder file = Tests::DosEpsBuilder()
                                              .PostScript(postScript)
                                              .Tiff(std::string(40, 'T'))
                                              .Wmf(std::string(24, 'W'));
        EPSDOSHEADER header = file.Header();
        header.uPsOffset = psOffset;
        if (!wmf) {
            header.uWmfOffset = header.uWmfLength = 0;
        }
        if (!tiff) {
            header.uTiffOffset = header.uTiffLength = 0;
        }
        return file.Bytes(header);
    }
};

class DosInfoTest : public ::testing::Test {
protected:
    void SetUp() override { PIXMORA_REQUIRE_EMPTY_SIBLING_TABLE(); }

    void Use(const char* variant) {
        Tests::UseFakeCodecs(variant);
        const std::vector<SiblingState*> states = Tests::ResetRecordingSiblings();
        ASSERT_EQ(states.size(), 3u) << "the fake sibling modules are not built";
        for (SiblingState* state : states) {
            // Pages the codec does not set itself show that it left them as the sibling wrote.
            state->totalPages = 7;
        }
    }
    SiblingState& Sibling(const char* name) { return *Tests::RecordingSibling(name); }

    int32_t Describe(const DosFile& file, bool usePreview = false) {
        files.Put("dos.eps", file.Bytes());
        KernelCodecsRedirects redirects = MemoryRedirects(files);
        KernelStream* stream = redirects.Open("dos.eps", OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
        LOADFILEOPTION options;
        options.Flags = usePreview ? EPS_LOAD_USE_PREVIEW : 0;
        INFODISPATCH dispatch(redirects);
        dispatch.fd = stream;
        dispatch.pInfo = &info;
        dispatch.pLoadFileOption = &options;
        info = FILEINFO{};
        info.Format = MARK;
        info.TotalPages = MARK;
        const int32_t result = Codec().fltInfo(&dispatch);
        redirects.Close(stream);
        return result;
    }

    // The siblings asked, each with the first bytes of the section it was shown. The codec asks
    // them in this order and each at most once, so this is also the order of the calls.
    std::vector<std::string> Asked() {
        std::vector<std::string> asked;
        for (const char* name : {"PDF", "TIF", "WMF"}) {
            for (const SiblingCall& call : Sibling(name).Calls()) {
                const size_t shown = std::min<size_t>(4, call.firstBytes.size());
                asked.push_back(
                    std::string(name) + ":" +
                    std::string(call.firstBytes.begin(),
                                call.firstBytes.begin() + static_cast<ptrdiff_t>(shown)));
            }
        }
        return asked;
    }

    MemoryFileSystem files;
    FILEINFO info;
};

TEST_F(DosInfoTest, PostScriptFirstThenTheTiffPreview) {
    ASSERT_NO_FATAL_FAILURE(Use("recording"));
    const DosFile file;
    EXPECT_EQ(Describe(file), RESULT_SUCCESS);
    EXPECT_EQ(info.Format, EPS_FORMAT_POSTSCRIPT);
    EXPECT_EQ(info.TotalPages, 7); // what the sibling wrote
    EXPECT_EQ(info.Width, Tests::FAKE_WIDTH);
    EXPECT_EQ(Asked(), (std::vector<std::string>{"PDF:%!PS"}));

    // Asked for the preview: the PostScript section is not offered.
    Tests::ResetSibling(Sibling("PDF"));
    EXPECT_EQ(Describe(file, true), RESULT_SUCCESS);
    EXPECT_EQ(info.Format, EPS_FORMAT_TIFF_PREVIEW);
    EXPECT_EQ(info.TotalPages, 1);
    EXPECT_EQ(Asked(), (std::vector<std::string>{"TIF:TTTT"}));
}

TEST_F(DosInfoTest, WithoutThePdfSiblingTheTiffPreviewDescribes) {
    ASSERT_NO_FATAL_FAILURE(Use("nopdf"));
    EXPECT_EQ(Describe(DosFile{}), RESULT_SUCCESS);
    EXPECT_EQ(info.Format, EPS_FORMAT_TIFF_PREVIEW);
    EXPECT_EQ(info.TotalPages, 1);
    EXPECT_EQ(info.Height, Tests::FAKE_HEIGHT);
    EXPECT_EQ(Asked(), (std::vector<std::string>{"TIF:TTTT"}));
}

TEST_F(DosInfoTest, TheWmfPreviewOnlyWhenThereIsNoTiffPreview) {
    ASSERT_NO_FATAL_FAILURE(Use("recording"));
    Sibling("PDF").Set(RESULT_NOT_RECOGNISED, false);

    // A rejected TIFF preview ends the description, although a WMF preview is there.
    Sibling("TIF").Set(RESULT_FORMAT, false);
    EXPECT_EQ(Describe(DosFile{}), RESULT_NOT_RECOGNISED);
    EXPECT_EQ(info.Format, MARK);
    EXPECT_EQ(Asked(), (std::vector<std::string>{"PDF:%!PS", "TIF:TTTT"}));

    // No TIFF preview at all: the WMF one is asked, and its pages are left as it wrote them.
    for (const char* name : {"PDF", "TIF", "WMF"}) {
        Tests::ResetSibling(Sibling(name));
        Sibling(name).totalPages = 7;
    }
    Sibling("PDF").Set(RESULT_NOT_RECOGNISED, false);
    DosFile wmfOnly;
    wmfOnly.tiff = false;
    EXPECT_EQ(Describe(wmfOnly), RESULT_SUCCESS);
    EXPECT_EQ(info.Format, EPS_FORMAT_WMF_PREVIEW);
    EXPECT_EQ(info.TotalPages, 7);
    EXPECT_EQ(Asked(), (std::vector<std::string>{"PDF:%!PS", "WMF:WWWW"}));
}

TEST_F(DosInfoTest, ThePdfSiblingIsAskedOnlyForAPostScriptSection) {
    ASSERT_NO_FATAL_FAILURE(Use("recording"));
    struct Case {
        const char* name;
        std::string postScript;
        uint32_t psOffset;
    };
    const std::vector<Case> cases = {
        {"a section that is not PostScript", std::string(40, 'x'), 30},
        {"a lower-case %!ps", "%!ps-adobe-3.0 epsf-3.0 and more than thirty bytes", 30},
        {"no PostScript section", "%!PS-Adobe-3.0 EPSF-3.0 and more than thirty bytes", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"PDF", "TIF", "WMF"}) {
            Tests::ResetSibling(Sibling(name));
        }
        DosFile file;
        file.postScript = c.postScript;
        file.psOffset = c.psOffset;
        EXPECT_EQ(Describe(file), RESULT_SUCCESS);
        EXPECT_EQ(info.Format, EPS_FORMAT_TIFF_PREVIEW);
        EXPECT_EQ(Asked(), (std::vector<std::string>{"TIF:TTTT"}));
    }
}

} // namespace
} // namespace Pixmora::Kernel::Codecs
