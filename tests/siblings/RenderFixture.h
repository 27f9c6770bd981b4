#pragma once

// The renderer tests' fixtures: kernel settings put back after each test, a scratch TMPDIR that
// must be empty again afterwards, and a stand-in for gs.

#include "SiblingTestSupport.h"

#include "kernel/KernelSettings.h"
#include "siblings/pdf/PdfCodec.h"
#include "siblings/pdf/render/SyscallFilter.h"

#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace Pixmora::Kernel::Testing {

// Puts the renderer's settings back as they were when the test ends.
struct SettingsGuard {
    // The resolution, and whether it was set at all (a restored value would count as set).
    struct DpiReset {
        double dpi = KernelSettings::RenderDpi();
        bool set = KernelSettings::RenderDpiSet();
        ~DpiReset() { set ? KernelSettings::SetRenderDpi(dpi) : KernelSettings::ClearRenderDpi(); }
    } dpi;
    ScopedSetting<double> limit{KernelSettings::RenderTimeLimitSeconds,
                                KernelSettings::SetRenderTimeLimitSeconds};
    ScopedSetting<uint64_t> memory{KernelSettings::RenderMemoryLimit,
                                   KernelSettings::SetRenderMemoryLimit};
    ScopedSetting<uint32_t> renderers{KernelSettings::MaxRenderers,
                                      KernelSettings::SetMaxRenderers};
    ScopedSetting<bool> render{KernelSettings::RenderPostScript,
                               KernelSettings::SetRenderPostScript};
    ScopedSetting<double> scale{KernelSettings::RenderScale, KernelSettings::SetRenderScale};
    ScopedSetting<bool> alpha{KernelSettings::RenderAlpha, KernelSettings::SetRenderAlpha};
    ScopedSetting<uint32_t> antialias{KernelSettings::RenderAntialias,
                                      KernelSettings::SetRenderAntialias};
    ScopedSetting<bool> integerBox{KernelSettings::RenderIntegerBox,
                                   KernelSettings::SetRenderIntegerBox};
    // The fit takes two values: put back to none.
    struct FitReset {
        ~FitReset() { KernelSettings::SetRenderFit(0, 0); }
    } fit;
};

namespace RenderTestOptions {
// The settings a case sets; the rest keep their defaults.
struct Options {
    double dpi = 72;
    double scale = 1;
    uint32_t fitWidth = 0;
    uint32_t fitHeight = 0;
    bool alpha = false;
    uint32_t antialias = 4;
    bool integerBox = false;
};

inline void Apply(const Options& o) {
    KernelSettings::SetRenderDpi(o.dpi);
    KernelSettings::SetRenderScale(o.scale);
    KernelSettings::SetRenderFit(o.fitWidth, o.fitHeight);
    KernelSettings::SetRenderAlpha(o.alpha);
    KernelSettings::SetRenderAntialias(o.antialias);
    KernelSettings::SetRenderIntegerBox(o.integerBox);
}

} // namespace RenderTestOptions

// A PNG file as 8-bit RGBA through libpng's simplified reader (not the codec's), opaque files
// with alpha 255; empty on any error.
inline RgbaImage ReadPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return {};
    }
    image.format = PNG_FORMAT_RGBA;
    RgbaImage picture;
    picture.samples.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.samples.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return {};
    }
    picture.width = static_cast<int32_t>(image.width);
    picture.height = static_cast<int32_t>(image.height);
    return picture;
}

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

    // gs's own EPS handling (-dEPSCrop) of the file, with the same anti-aliasing as the codec's
    // default: drawn at four times the resolution and scaled down by its PNG device.
    RgbImage Reference(const std::string& file, double dpi) {
        const RgbaImage png =
            GsReference(file, "-sDEVICE=png16m -dDownScaleFactor=4 -r" + std::to_string(dpi * 4));
        RgbImage image;
        image.width = png.width;
        image.height = png.height;
        for (size_t i = 0; i < png.samples.size(); i += 4) {
            image.samples.insert(image.samples.end(), png.samples.begin() + i,
                                 png.samples.begin() + i + 3);
        }
        return image;
    }

    // gs -dEPSCrop on the file with `switches` (its device one of the PNG ones), as RGBA.
    RgbaImage GsReference(const std::string& file, const std::string& switches) {
        const std::string out = scratch_.File("reference.png");
        const bool ok = RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop " + switches +
                                " -sOutputFile=" + Quote(out) + " " + Quote(file));
        return ok ? ReadPng(out) : RgbaImage{};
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
