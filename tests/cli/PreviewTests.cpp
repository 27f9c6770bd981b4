// --use-preview: a DOS EPS file whose PostScript section and TIFF preview show different
// pictures, described and loaded with and without the option.

#include "CommandRunner.h"
#include "ImageFiles.h"
#include "tests/support/DosEps.h"
#include "tests/support/RasterEps.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>

namespace PixmoraTest {
namespace {

using Pixmora::Tests::TwoByTwoEps;

// The 30-byte DOS EPS header, the PostScript section, then the TIFF preview.
std::string DosEps(const std::string& postScript, const std::string& tiff) {
    return Pixmora::Tests::DosEpsBuilder().PostScript(postScript).Tiff(tiff).Text();
}

class Preview : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("preview.pgm", Pgm(3, 1, {10, 20, 30}));
        const CommandResult tif = RunCommand({"convert", "preview.pgm", "preview.tif"}, dir.Path());
        if (tif.status != 0) {
            GTEST_SKIP() << "the TIF codec does not save here: " << tif.err;
        }
        dir.Write("dos.eps", DosEps(TwoByTwoEps(), dir.Read("preview.tif")));
    }
    TempDir dir;
};

TEST_F(Preview, OptionChoosesThePreviewOverThePostScript) {
    const CommandResult preview =
        RunCommand({"info", "--json", "--use-preview", "dos.eps"}, dir.Path());
    EXPECT_EQ(preview.status, 0) << preview.err;
    EXPECT_NE(preview.out.find(R"("codec":"EPS","Format":63,"Width":3,"Height":1,)"),
              std::string::npos)
        << preview.out;
    EXPECT_NE(preview.out.find(R"("TotalPages":1,)"), std::string::npos) << preview.out;

    // Without the option the PostScript goes to the PDF codec first, when there is one.
    if (access("/usr/bin/gs", X_OK) == 0) {
        const CommandResult plain = RunCommand({"info", "--json", "dos.eps"}, dir.Path());
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_NE(plain.out.find(R"("Format":300,)"), std::string::npos) << plain.out;
    }

    const CommandResult load =
        RunCommand({"convert", "--use-preview", "dos.eps", "out.pgm"}, dir.Path());
    ASSERT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(dir.Read("out.pgm"), Pgm(3, 1, {10, 20, 30}));
}

TEST_F(Preview, LoadsWithRenderingTurnedOff) {
    const CommandResult load =
        RunCommand({"convert", "--no-render", "--use-preview", "dos.eps", "out.pgm"}, dir.Path());
    ASSERT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(dir.Read("out.pgm"), Pgm(3, 1, {10, 20, 30}));
}

} // namespace
} // namespace PixmoraTest
