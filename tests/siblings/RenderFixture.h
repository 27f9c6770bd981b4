#pragma once

// The renderer tests' fixtures: kernel settings put back after each test, a scratch TMPDIR that
// must be empty again afterwards, and a stand-in for gs.

#include "SiblingTestSupport.h"

#include "kernel/KernelSettings.h"
#include "siblings/pdf/PdfCodec.h"
#include "siblings/pdf/render/SyscallFilter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace Pixmora::Kernel::Testing {

// Puts the renderer's settings back as they were when the test ends.
struct SettingsGuard {
    ScopedSetting<double> dpi{KernelSettings::RenderDpi, KernelSettings::SetRenderDpi};
    ScopedSetting<double> limit{KernelSettings::RenderTimeLimitSeconds,
                                KernelSettings::SetRenderTimeLimitSeconds};
    ScopedSetting<uint64_t> memory{KernelSettings::RenderMemoryLimit,
                                   KernelSettings::SetRenderMemoryLimit};
    ScopedSetting<uint32_t> renderers{KernelSettings::MaxRenderers,
                                      KernelSettings::SetMaxRenderers};
    ScopedSetting<bool> render{KernelSettings::RenderPostScript,
                               KernelSettings::SetRenderPostScript};
};

// Each test renders with TMPDIR pointing at a scratch directory of its own, which must be empty
// again afterwards: the renderer's private directory is removed on every way out.
class PostScriptRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("gs")) {
            GTEST_SKIP() << "gs (Debian: ghostscript) is not installed";
        }
        ASSERT_EQ(temp_.Entries(), 0u);
    }
    void TearDown() override { EXPECT_EQ(temp_.Entries(), 0u) << "a temporary file was left"; }

    int32_t Load(const std::vector<uint8_t>& bytes, BitmapHandle& bitmap) {
        files_.Put("picture.eps", bytes);
        FILEINFO info;
        return LoadOf(codec_, redirects_, "picture.eps", bitmap, info);
    }

    // gs's own EPS handling (-dEPSCrop) of the file, with the same anti-aliasing.
    RgbImage Reference(const std::string& file, double dpi) {
        const std::string out = scratch_.File("reference.ppm");
        const bool ok =
            RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -dTextAlphaBits=4 "
                    "-dGraphicsAlphaBits=4 -sDEVICE=ppmraw -r" +
                    std::to_string(dpi) + " -sOutputFile=" + Quote(out) + " " + Quote(file));
        return ok ? ReadPpm(out) : RgbImage{};
    }

    SettingsGuard settings_;
    TempDir scratch_; // made before TMPDIR points at temp_
    TempDir temp_;
    ScopedEnv tmpdir_{"TMPDIR", temp_.Path()};
    MemoryFileSystem files_;
    KernelCodecsRedirects redirects_ = MemoryRedirects(files_);
    Codecs::PdfCodec codec_;
};

// A stand-in for gs, given by PIXMORA_GHOSTSCRIPT: a shell script of the test's.
class FakeRendererTest : public PostScriptRenderTest {
protected:
    void UseRenderer(const std::string& script) {
        const std::string path = scratch_.File("fake-gs");
        WriteBytes(path, Text("#!/bin/sh\n" + script));
        ASSERT_EQ(::chmod(path.c_str(), 0700), 0);
        program_.emplace("PIXMORA_GHOSTSCRIPT", path);
    }
    // The system-call filter refuses new processes; a stand-in that runs sleep or touch needs it
    // off. Back on when the test ends.
    void AllowStandInToRunPrograms() {
        Codecs::Siblings::SetSyscallFilterForTesting(false);
        filterOff_ = true;
    }
    void TearDown() override {
        if (filterOff_) {
            Codecs::Siblings::SetSyscallFilterForTesting(true);
        }
        PostScriptRenderTest::TearDown();
    }
    std::optional<ScopedEnv> program_;
    bool filterOff_ = false;
};

} // namespace Pixmora::Kernel::Testing
