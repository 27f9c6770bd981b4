// --no-render and PIXMORA_NO_RENDER: vector PostScript fails with RESULT_RENDERER_DISABLED and a
// message that says why, no renderer is started, and what needs no interpreter still works.

#include "CommandRunner.h"
#include "ImageFiles.h"
#include "tests/kernel/ScopedEnv.h"
#include "tests/support/RasterEps.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace PixmoraTest {
namespace {

using Pixmora::Tests::TwoByTwoEps;

using Pixmora::Kernel::Testing::ScopedEnv;

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(PIXMORA_SOURCE_DIR) + "/tests/data/siblings/" + name,
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A stand-in for gs that leaves a mark when it is started (a shell built-in, which the
// renderer's system-call filter lets through).
class NoRender : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("vector.eps", Fixture("picture.eps"));
        dir.Write("raster.eps", TwoByTwoEps());
        tools.Write("fake-gs", "#!/bin/sh\n: > '" + tools / "started" + "'\nexit 1\n");
        ASSERT_EQ(::chmod((tools / "fake-gs").c_str(), 0700), 0);
    }
    TempDir dir;
    TempDir tools;
    ScopedEnv program{"PIXMORA_GHOSTSCRIPT", tools / "fake-gs"};
};

TEST_F(NoRender, VectorPostScriptIsRefusedWithoutStartingTheRenderer) {
    for (const bool byEnvironment : {false, true}) {
        std::optional<ScopedEnv> off;
        std::vector<std::string> args = {"convert", "vector.eps", "out.png"};
        if (byEnvironment) {
            off.emplace("PIXMORA_NO_RENDER", "1");
        } else {
            args.push_back("--no-render");
        }
        const CommandResult r = RunCommand(args, dir.Path());
        EXPECT_EQ(r.status, 2) << byEnvironment;
        EXPECT_NE(r.err.find("rendering PostScript is turned off"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("(RESULT_RENDERER_DISABLED -64)"), std::string::npos) << r.err;
        EXPECT_FALSE(dir.Exists("out.png"));
    }
    // Describing reads only the comments.
    const CommandResult info =
        RunCommand({"info", "--json", "--no-render", "vector.eps"}, dir.Path());
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(R"("Width":100,"Height":50,)"), std::string::npos) << info.out;
    EXPECT_FALSE(tools.Exists("started"));
    // The stand-in is what would have run.
    EXPECT_EQ(RunCommand({"convert", "vector.eps", "out.png"}, dir.Path()).status, 2);
    EXPECT_TRUE(tools.Exists("started"));
}

// Why the native reader left a page to the renderer: in the error line and in info --json, and
// neither where it read the page itself.
TEST_F(NoRender, SaysWhyThePageNeedsTheRenderer) {
    const std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 2\n%%EndComments\n";
    dir.Write("text.eps", head + "/Helvetica findfont 12 scalefont setfont 0 0 moveto (x) show\n");
    dir.Write("image.eps", head + "4 2 scale 4 2 8 [4 0 0 -2 0 2] currentfile /ASCIIHexDecode "
                                  "filter image\n0011223344556677>\n");
    const CommandResult text =
        RunCommand({"convert", "--no-render", "text.eps", "out.png"}, dir.Path());
    EXPECT_EQ(text.status, 2);
    EXPECT_NE(text.err.find("rendering PostScript is turned off (--no-render, PIXMORA_NO_RENDER) "
                            "(the page needs the renderer: operator 'show' paints text) "
                            "(RESULT_RENDERER_DISABLED -64)"),
              std::string::npos)
        << text.err;
    const CommandResult info =
        RunCommand({"info", "--json", "--no-render", "text.eps"}, dir.Path());
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(R"("native_decline":"operator 'show' paints text")"), std::string::npos)
        << info.out;

    const CommandResult image =
        RunCommand({"convert", "--no-render", "image.eps", "out.png"}, dir.Path());
    EXPECT_EQ(image.status, 0) << image.err;
    for (const char* name : {"image.eps", "raster.eps"}) {
        const CommandResult native = RunCommand({"info", "--json", name}, dir.Path());
        EXPECT_EQ(native.status, 0) << native.err;
        EXPECT_EQ(native.out.find("native_decline"), std::string::npos) << native.out;
    }
    EXPECT_FALSE(tools.Exists("started"));
}

TEST_F(NoRender, RasterEpsAndPreviewsStillLoad) {
    const CommandResult r =
        RunCommand({"convert", "--no-render", "raster.eps", "out.pgm"}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.Exists("out.pgm"));
    // DOS EPS files with a TIFF and a WMF preview (each codec only where its library is).
    for (const char* name : {"picture-tiff24.eps", "picture-wmf.eps"}) {
        dir.Write(name, Fixture(name));
        const CommandResult preview = RunCommand(
            {"convert", "--no-render", "--use-preview", name, std::string(name) + ".png"},
            dir.Path());
        if (preview.err.find("CODEC_MISSING") == std::string::npos) {
            EXPECT_EQ(preview.status, 0) << name << preview.err;
        }
    }
    EXPECT_FALSE(tools.Exists("started"));
}

// A Photoshop-style DOS EPS file with a TIFF preview: its PostScript section, through the section
// window, is read natively, to the picture's own samples.
TEST_F(NoRender, APhotoshopStyleDosEpsLoadsFromItsPostScript) {
    if (std::system("command -v pnmtotiff >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "pnmtotiff (Debian: netpbm) is not installed";
    }
    const std::vector<uint8_t> samples = Gradient(37, 21);
    dir.Write("in.pgm", Pgm(37, 21, samples));
    const std::string script =
        std::string(PIXMORA_SOURCE_DIR) + "/scripts/make-photoshop-style-eps.py";
    for (const char* encoding : {"binary", "ascii85"}) {
        SCOPED_TRACE(encoding);
        const std::string command = "/usr/bin/python3 '" + script + "' '" + (dir / "in.pgm") +
                                    "' '" + (dir / "dos.eps") + "' --dos --encoding " + encoding;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const CommandResult r =
            RunCommand({"convert", "--no-render", "dos.eps", "out.pgm"}, dir.Path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(PnmSamples(dir.Read("out.pgm")), samples);
    }
    EXPECT_FALSE(tools.Exists("started"));
}

} // namespace
} // namespace PixmoraTest
