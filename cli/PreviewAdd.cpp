/*
 * Gives an EPS file a new preview image made from its own page. WithNewPreview takes the
 * PostScript section, reads its bounding box and derives the preview's pixel size; PagePixels then
 * loads the page through the kernel's codecs and scales it to RGB. From those pixels it builds
 * either EPSI comment lines placed in the PostScript, or a TIFF or metafile joined to it in a DOS
 * EPS file. Page and colour TIFF pass through in-memory file systems, and failures are thrown as
 * UsageError or CliError.
 */
#include "cli/PreviewAdd.h"

#include "cli/BitmapRows.h"
#include "cli/CliError.h"
#include "cli/EpsLayoutOf.h"
#include "cli/Messages.h"
#include "cli/PictureScaler.h"
#include "cli/PixelBitmap.h"
#include "container/BoundingBoxComments.h"
#include "container/EpsSections.h"
#include "container/EpsiPreview.h"
#include "container/PreviewFormats.h"
#include "host/FileInfo.h"
#include "host/Results.h"
#include "host/SaveOptions.h"
#include "kernel/Api.h"
#include "kernel/KernelSettings.h"
#include "kernel/Streams.h"

#include <algorithm>
#include <cmath>

namespace PixmoraCli {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs::Container;
using Pixmora::Kernel::Codecs::EPS_PREVIEW_SIZE_MAX;

namespace {

constexpr double DEFAULT_PREVIEW_DPI = 72;

// The preview's size in pixels for the page's box.
void PreviewSize(const PointBox& box, const CommandLine& line, uint32_t& width, uint32_t& height,
                 double& dpi) {
    const double longer = std::max(box.Width(), box.Height());
    // A requested longest side overrides the dpi: for a box of 200 x 100 points and a longest side
    // of 400, dpi is 144 and the preview 400 x 200 pixels. The dpi goes back to the caller, which
    // renders the page with it.
    dpi = line.previewLongest ? *line.previewLongest * 72.0 / longer
                              : line.dpi.value_or(DEFAULT_PREVIEW_DPI);
    const auto pixels = [dpi](double points) {
        // At least one pixel, so a very thin box still gives an image.
        return std::max(1.0, std::round(points * dpi / 72.0));
    };
    const double w = pixels(box.Width());
    const double h = pixels(box.Height());
    // Compared while still double, because converting an oversized value to uint32_t would be
    // undefined.
    if (w > EPS_PREVIEW_SIZE_MAX || h > EPS_PREVIEW_SIZE_MAX) {
        throw UsageError("the preview would be " + std::to_string(static_cast<long long>(w)) +
                         " x " + std::to_string(static_cast<long long>(h)) + " pixels; at most " +
                         std::to_string(EPS_PREVIEW_SIZE_MAX) +
                         " a side: use a lower --dpi or --size");
    }
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
}

// The page of `postScript` as RGB at width x height: a page the native path reads at its own
// size, any other rendered at `dpi`, then resampled to the preview's size.
std::vector<uint8_t> PagePixels(const std::string& in, std::string_view postScript, double dpi,
                                uint32_t width, uint32_t height) {
    MemoryFileSystem files;
    files.Put("page.eps", std::vector<uint8_t>(postScript.begin(), postScript.end()));
    Codecs::KernelCodecsRedirects redirects = MemoryRedirects(files);
    // Has to precede the load, which is where a page gets rendered.
    KernelSettings::SetRenderDpi(dpi);
    BitmapHandle bitmap;
    FILEINFO info;
    std::string codec;
    const int32_t result = Pxm_LoadFile(redirects, "page.eps", bitmap, info, FileOptions{}, &codec);
    if (result < RESULT_SUCCESS) {
        throw CliError(result, in,
                       (codec.empty() ? std::string() : "the " + codec + " codec ") +
                           "cannot load the page for its preview: " + ResultPhrase(result));
    }
    // A successful load is not enough: BitmapRows and the scaler need a supported layout with at
    // least one pixel.
    if (!BitmapRows::Usable(bitmap) || bitmap.Width <= 0 || bitmap.Height <= 0) {
        throw CliError(RESULT_FORMAT, in, "the codec delivered no usable image");
    }
    // Rendering can miss the rounded size, or ignore the dpi altogether, so scaling is what fixes
    // the exact width and height, with three bytes a pixel.
    return ScaledPixels(BitmapRows(bitmap), width, height, 3);
}

// Takes three bytes a pixel and gives one, in the same order, for the EPSI and bilevel TIFF
// previews.
std::vector<uint8_t> GreyOf(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> grey(rgb.size() / 3);
    for (size_t i = 0; i < grey.size(); ++i) {
        grey[i] = Luma(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
    }
    return grey;
}

// A colour LZW TIFF, written by the TIF codec into memory.
std::string ColourTiff(const std::string& in, const std::vector<uint8_t>& rgb, uint32_t width,
                       uint32_t height) {
    BitmapHandle bitmap;
    BitmapFromPixels(rgb.data(), static_cast<int32_t>(width), static_cast<int32_t>(height), 3,
                     bitmap, in);
    MemoryFileSystem files;
    Codecs::KernelCodecsRedirects redirects = MemoryRedirects(files);
    const int32_t result = Pxm_SaveFile(redirects, "preview.tif", bitmap, "TIF", 24);
    const auto bytes = files.Get("preview.tif");
    if (result < RESULT_SUCCESS || !bytes) {
        // If the save reports success but left no file, its code would not be an error, so
        // RESULT_FILE_WRITE stands in.
        throw CliError(result < RESULT_SUCCESS ? result : RESULT_FILE_WRITE, in,
                       "the TIF codec cannot write the preview: " + ResultPhrase(result));
    }
    return std::string(bytes->begin(), bytes->end());
}

} // namespace

std::string WithNewPreview(const std::string& in, std::string_view bytes, const CommandLine& line) {
    const std::optional<EpsLayout> layout = EpsLayoutOf(in, bytes);
    // Only this section is carried on. The result is built from it alone, so a preview held in
    // another section of the input is dropped.
    const std::string_view postScript = SectionBytes(bytes, layout->sections.front());
    const std::optional<PointBox> box = ReadPictureBox(postScript);
    if (!box) {
        throw CliError(RESULT_FORMAT, in,
                       "the PostScript has no usable %%BoundingBox (pixmora-eps bbox --fix "
                       "writes one)");
    }
    uint32_t width = 0;
    uint32_t height = 0;
    double dpi = 0;
    PreviewSize(*box, line, width, height, dpi);
    const std::vector<uint8_t> rgb = PagePixels(in, postScript, dpi, width, height);

    const std::string format = line.previewFormat.value_or("tiff");
    if (format == "epsi") {
        // EPSI keeps the preview as comments inside the PostScript, so this branch returns without
        // a DOS EPS header. The lines use the line break found in the PostScript and 8 bits a
        // sample unless a depth was given.
        const std::string lines = EpsiLines(GreyOf(rgb), width, height,
                                            line.previewDepth.value_or(8), LineBreakOf(postScript));
        return ReplaceEpsiPreview(postScript, lines);
    }
    std::string tiff;
    std::string wmf;
    if (format == "tiff4") {
        std::vector<uint8_t> bilevel = GreyOf(rgb);
        for (uint8_t& level : bilevel) {
            // Splits at the middle: levels from 128 up become 1, darker ones 0.
            level = level >= 128 ? 1 : 0;
        }
        tiff = BilevelTiff(bilevel, width, height, static_cast<uint32_t>(std::lround(dpi)));
    } else if (format == "wmf") {
        const std::optional<std::string> metafile =
            BitmapMetafile(rgb, width, height, static_cast<uint32_t>(std::ceil(box->Width())),
                           static_cast<uint32_t>(std::ceil(box->Height())), false);
        if (!metafile) {
            throw CliError(RESULT_FORMAT, in, "the preview is too large for a metafile");
        }
        wmf = *metafile;
    } else {
        tiff = ColourTiff(in, rgb, width, height);
    }
    // The branches above fill only one of the two strings; the other goes in empty.
    const std::optional<std::string> file = AssembleDosEps(postScript, wmf, tiff);
    if (!file) {
        throw CliError(RESULT_FORMAT, in, "the file would pass the DOS EPS header's 4 GiB");
    }
    return *file;
}

} // namespace PixmoraCli
