/*
 * Turns one input into the bytes of a one-page PDF by one of three routes: the renderer's PDF
 * writer, JPEG data copied through, or decoded pixels written as a lossless image. An input with a
 * readable EPS layout, when no codec is forced, is reduced to its PostScript section, which then
 * decides the route. Other inputs, and native pages without suitable JPEG data, end in the shared
 * bitmap path.
 */
#include "cli/PdfOutput.h"

#include "cli/BboxCommand.h"
#include "cli/BitmapRows.h"
#include "cli/CliError.h"
#include "cli/FileBytes.h"
#include "cli/FileKinds.h"
#include "cli/MemoryInput.h"
#include "cli/Messages.h"
#include "cli/NativePage.h"
#include "cli/PdfWriter.h"
#include "container/BoundingBoxComments.h"
#include "container/EpsSections.h"
#include "host/FileInfo.h"
#include "host/FormatCodes.h"
#include "host/Results.h"
#include "kernel/Api.h"
#include "kernel/Streams.h"
#ifdef PIXMORA_HAVE_BBOX_PASS
#include "siblings/pdf/PdfWritePass.h"
#endif

namespace PixmoraCli {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs::Container;

namespace {

// Whether the page loads without the renderer, as its description tells: the EPS codec's own
// raster, or an image the PDF codec decodes natively (it names the data's compression; a
// rendered page says "None", as a native image of plain hexadecimal data does, which then goes
// to pdfwrite, still whole).
bool ReadsNatively(const std::string& postScript, const CommandLine& line) {
    MemoryFileSystem files;
    files.Put("page.eps", std::vector<uint8_t>(postScript.begin(), postScript.end()));
    Codecs::KernelCodecsRedirects redirects = MemoryRedirects(files);
    FILEINFO info;
    std::string codec;
    // A page whose description cannot be read counts as not native, which sends it to the renderer
    // instead of failing here.
    if (Pxm_FileInfo(redirects, "page.eps", info, FileOptionsFor(line), &codec) < RESULT_SUCCESS) {
        return false;
    }
    if (codec == "EPS") {
        return info.Format == Codecs::EPS_FORMAT_RASTER ||
               info.Format == Codecs::EPS_FORMAT_EPSI_PREVIEW;
    }
    return codec == "PDF" && !info.Compression.empty() && info.Compression != "None";
}

std::string VectorPdf(const std::string& in, const std::string& postScript) {
#ifdef PIXMORA_HAVE_BBOX_PASS
    std::string pdf;
    const int32_t result =
        Pixmora::Kernel::Codecs::Siblings::WritePdfThroughRenderer(postScript, pdf);
    if (result != RESULT_SUCCESS) {
        throw CliError(result, in, "cannot write the page as PDF: " + ResultPhrase(result));
    }
    return pdf;
#else
    (void)postScript;
    throw CliError(RESULT_RENDERER, in, "this build has no PostScript renderer for PDF output");
#endif
}

} // namespace

std::string PdfOfInput(const std::string& in, const CommandLine& line, std::string& codec) {
    std::string bytes = ReadFileBytes(in);
    // Done before the layout is read, so that the sections and the box below come from the changed
    // bytes.
    if (line.tightBox) {
        bytes = WithTightBox(in, bytes);
    }
    std::optional<PointBox> box;
    // A codec forced by the caller skips this whole block: `box` then stays empty and the page
    // size follows from the pixels and the dpi.
    if (SniffBytes(bytes) == InputKind::Kernel && !line.codec) {
        std::string message;
        if (const auto layout = ReadEpsLayout(bytes, message)) {
            std::string postScript(SectionBytes(bytes, layout->sections.front()));
            if (!ReadsNatively(postScript, line)) {
                // This route returns before LoadBytes, which otherwise fills in `codec`, so it is
                // set by hand.
                codec = "PDF";
                return VectorPdf(in, postScript);
            }
            box = ReadPictureBox(postScript);
            // JPEG data goes into the PDF file as it is: no decoding, no second loss.
            if (box) {
                NativePage page(postScript);
                // The box's lower left corner is the origin, because the PDF page written here
                // starts at 0 0 wherever the EPS box lies.
                if (const auto jpeg =
                        page.Found() ? page.JpegData(box->llx, box->lly) : std::nullopt) {
                    codec = "PDF";
                    return PdfOfJpeg(jpeg->bytes, jpeg->width, jpeg->height, jpeg->components,
                                     jpeg->matrix, box->Width(), box->Height());
                }
            }
            // From here on only the PostScript section is loaded, without the rest of the file.
            bytes = std::move(postScript);
        }
    }
    BitmapHandle bitmap;
    LoadBytes(in, std::move(bytes), line, bitmap, &codec);
    const BitmapRows rows(bitmap);
    if (rows.Width() <= 0 || rows.Height() <= 0) {
        throw CliError(RESULT_FORMAT, in, "the image has no pixels, which a PDF page cannot hold");
    }
    const double dpi = line.dpi.value_or(72);
    // The EPS box takes precedence over the dpi. Without a box, 300 pixels at 150 dpi make 300 *
    // 72 / 150 = 144 points.
    const double width = box ? box->Width() : rows.Width() * 72.0 / dpi;
    const double height = box ? box->Height() : rows.Height() * 72.0 / dpi;
    return PdfOfPicture(rows, width, height, in);
}

} // namespace PixmoraCli
