#include "cli/ThumbnailCommand.h"

#include "cli/AtomicOutput.h"
#include "cli/BatchOptions.h"
#include "cli/BitmapRows.h"
#include "cli/CliError.h"
#include "cli/FileKinds.h"
#include "cli/Messages.h"
#include "cli/PictureScaler.h"
#include "cli/PngIo.h"
#include "cli/PnmIo.h"
#include "host/FileInfo.h"
#include "host/FormatCodes.h"
#include "host/KernelMethods.h"
#include "host/Results.h"
#include "kernel/Api.h"
#include "kernel/CallScope.h"
#include "kernel/KernelSettings.h"
#include "support/ColourBitmap.h"

#include <algorithm>
#include <string>
#include <vector>

namespace PixmoraCli {

using namespace Pixmora::Kernel;

namespace {

// A file manager waits for its thumbnails: a page that takes longer is not worth it.
constexpr double THUMBNAIL_TIME_LIMIT_SECONDS = 10;
// Bounds of the resolution a vector page is rendered at.
constexpr double LEAST_DPI = 1;
constexpr double MOST_DPI = 1200;

[[noreturn]] void LoadFailed(const std::string& path, int32_t result, const std::string& codec) {
    std::string what = ResultPhrase(result);
    if (!codec.empty() && result != RESULT_NOT_RECOGNISED) {
        what = "the " + codec + " codec cannot load it: " + what;
    }
    throw CliError(result, path, what);
}

// Through the kernel: a DOS EPS file through its preview when it has one, a raster EPS as it
// is, a vector page rendered at the resolution that makes its longer side `size` pixels.
void LoadThroughKernel(const std::string& path, const CommandLine& line, int size,
                       BitmapHandle& bitmap) {
    FileOptions options = FileOptionsFor(line);
    options.Flags |= LOAD_OPTION_USE_PREVIEW;
    if (!line.timeLimit) {
        options.Render.RenderTimeLimitSeconds = THUMBNAIL_TIME_LIMIT_SECONDS;
    }
    // One deadline for describing the page and loading it at the size that fits.
    options.Render = ForCallStartingNow(options.Render);
    // Described without the renderer: the resolution that fits is the box's, whatever one image
    // filling the page holds, so the load is the page's only renderer.
    FileOptions sizing = options;
    sizing.Render.RenderPostScript = false;
    FILEINFO info;
    std::string codec;
    int32_t result = Pxm_FileInfo(path, info, sizing, &codec);
    if (result < RESULT_SUCCESS) {
        LoadFailed(path, result, codec);
    }
    // An EPSI preview stands in for a page that needs the renderer; a raster EPS is read as it
    // is, exactly and as fast.
    if (info.Format == Codecs::EPS_FORMAT_EPSI_PREVIEW) {
        FileOptions plain = sizing;
        plain.Flags &= ~LOAD_OPTION_USE_PREVIEW;
        FILEINFO raster;
        if (Pxm_FileInfo(path, raster, plain) >= RESULT_SUCCESS &&
            raster.Format == Codecs::EPS_FORMAT_RASTER) {
            options.Flags &= ~LOAD_OPTION_USE_PREVIEW;
            info = raster;
        }
    }
    // The description gives the page at the current resolution (a page of one image too: its
    // samples' own size would shrink the thumbnail by their resolution); a raster's size does not
    // depend on it.
    const int32_t longer = std::max(info.Width, info.Height);
    if (!line.dpi && longer > 0) {
        const double dpi = KernelSettings::RenderDpi() * size / longer;
        options.Render.RenderDpi = std::clamp(dpi, LEAST_DPI, MOST_DPI);
    }
    result = Pxm_LoadFile(path, bitmap, info, options, &codec);
    if (result < RESULT_SUCCESS) {
        LoadFailed(path, result, codec);
    }
    if (!BitmapRows::Usable(bitmap)) {
        throw CliError(RESULT_FORMAT, path, "the codec delivered no usable image");
    }
    // A CMYK picture as the renderer shows it.
    if (Codecs::HoldsCmyk(bitmap, DescribedColorSpace(info))) {
        result = Codecs::CmykBitmapToRgb(bitmap, Codecs::SettingsProfiles());
        if (result != RESULT_SUCCESS) {
            throw CliError(result, path, "cannot convert its CMYK picture to RGB");
        }
    }
}

// The picture fitted into size x size by averaging the pixels each output pixel covers; a
// picture that fits already is copied. RGB, or RGBA for four components.
void Fit(const BitmapRows& rows, int size, BitmapHandle& thumb, const std::string& path) {
    const int64_t w = rows.Width();
    const int64_t h = rows.Height();
    if (w <= 0 || h <= 0) {
        throw CliError(RESULT_FORMAT, path, "the image has no pixels");
    }
    const int64_t longer = std::max(w, h);
    const int64_t tw = longer <= size ? w : std::max<int64_t>(1, w * size / longer);
    const int64_t th = longer <= size ? h : std::max<int64_t>(1, h * size / longer);
    const bool four = rows.Kind() == PixelKind::FourComponent;
    const int channels = four ? 4 : 3;
    const int32_t result =
        KernelMethods::Pxm_InitBitmap(&thumb, sizeof(BitmapHandle), static_cast<int32_t>(tw),
                                      static_cast<int32_t>(th), four ? 32 : 24);
    if (result != RESULT_SUCCESS) {
        throw CliError(result, path, "cannot allocate the thumbnail");
    }
    thumb.ViewPerspective = VIEW_TOP_LEFT;
    thumb.Order = ORDER_RGB;

    const std::vector<uint8_t> pixels = ScaledPixels(rows, tw, th, channels);
    const auto rowBytes = static_cast<size_t>(tw * channels);
    for (int64_t ty = 0; ty < th; ++ty) {
        std::copy_n(pixels.data() + rowBytes * static_cast<size_t>(ty), rowBytes,
                    thumb.Row(static_cast<int32_t>(ty)));
    }
}

} // namespace

int RunThumbnail(const CommandLine& line) {
    const std::string& in = line.files[0];
    const std::string& out = line.files[1];
    const int size = line.thumbnailSize.value_or(DEFAULT_THUMBNAIL_SIZE);
    BitmapHandle bitmap;
    const InputKind kind = line.codec ? InputKind::Kernel : SniffInput(in);
    if (kind == InputKind::Png) {
        ReadPng(in, bitmap);
    } else if (kind == InputKind::Pnm) {
        ReadPnm(in, bitmap);
    } else {
        LoadThroughKernel(in, line, size, bitmap);
    }
    BitmapHandle thumb;
    Fit(BitmapRows(bitmap), size, thumb, in);
    // Whatever OUT is called: file managers ask for PNG.
    AtomicOutput output(out, AtomicOutput::Access::Stream);
    WritePng(output.Stream(), BitmapRows(thumb), out);
    output.Commit(false);
    return 0;
}

} // namespace PixmoraCli
