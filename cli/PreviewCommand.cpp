/*
 * Reads the whole input into memory, finds its sections and writes one output: a stored preview,
 * the PostScript alone, or the file with a new preview. The helpers work on views into the bytes
 * that RunPreview holds, so that buffer has to outlive each call. A missing or unreadable preview
 * is reported by throwing CliError; RunPreview itself returns only 0.
 */
#include "cli/PreviewCommand.h"

#include "cli/BitmapRows.h"
#include "cli/CliError.h"
#include "cli/EpsLayoutOf.h"
#include "cli/FileBytes.h"
#include "cli/PixelBitmap.h"
#include "cli/PngIo.h"
#include "cli/PreviewAdd.h"
#include "container/EpsSections.h"
#include "container/EpsiPreview.h"
#include "host/Results.h"

#include <cstdio>
#include <string>

namespace PixmoraCli {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs::Container;

namespace {

// An EPSI preview as PNG, in memory.
std::string EpsiAsPng(const std::string& in, std::string_view preview) {
    std::string message;
    const std::optional<EpsiPicture> picture = ReadEpsiPicture(preview, message);
    if (!picture) {
        throw CliError(RESULT_FORMAT, in, message);
    }
    BitmapHandle bitmap;
    BitmapFromPixels(picture->grey.data(), static_cast<int32_t>(picture->width),
                     static_cast<int32_t>(picture->height), 1, bitmap, in);
    char* text = nullptr;
    size_t size = 0;
    // The stream grows a malloc'ed buffer. text and size can be relied on only after a flush or
    // close, and freeing the buffer is left to this function.
    std::FILE* memory = open_memstream(&text, &size);
    if (memory == nullptr) {
        throw CliError(RESULT_NO_MEMORY, in, "cannot hold the PNG");
    }
    try {
        WritePng(memory, BitmapRows(bitmap), in);
    } catch (...) {
        std::fclose(memory);
        std::free(text);
        throw;
    }
    std::fclose(memory);
    // Built with the explicit size because PNG data holds zero bytes, where a plain C string would
    // end.
    std::string png(text, size);
    std::free(text);
    return png;
}

void Extract(const std::string& in, std::string_view bytes, const std::string& out, bool sync) {
    const EpsLayout layout = EpsLayoutOf(in, bytes);
    // A DOS EPS file's own previews first, TIFF before WMF, as readers choose.
    for (const SectionKind kind : {SectionKind::Tiff, SectionKind::Wmf}) {
        if (const EpsSection* section = layout.Find(kind)) {
            WriteFileBytes(out, SectionBytes(bytes, *section), sync);
            return;
        }
    }
    if (const EpsSection* section = layout.Find(SectionKind::Epsi)) {
        WriteFileBytes(out, EpsiAsPng(in, SectionBytes(bytes, *section)), sync);
        return;
    }
    throw CliError(RESULT_FORMAT, in, "the file has no preview");
}

void Remove(const std::string& in, std::string_view bytes, const std::string& out, bool sync) {
    const EpsLayout layout = EpsLayoutOf(in, bytes);
    // The first section is taken as the PostScript. Writing it alone drops the DOS header and the
    // TIFF or WMF sections, but an EPSI preview lies inside it and is replaced with nothing.
    const std::string_view postScript = SectionBytes(bytes, layout.sections.front());
    WriteFileBytes(out,
                   layout.Find(SectionKind::Epsi) ? ReplaceEpsiPreview(postScript, {})
                                                  : std::string(postScript),
                   sync);
}

} // namespace

int RunPreview(const CommandLine& line) {
    const std::string& action = line.files[0];
    const std::string& in = line.files[1];
    const std::string& out = line.files[2];
    const std::string bytes = ReadFileBytes(in);
    // Any word other than extract and remove takes the add branch.
    if (action == "extract") {
        Extract(in, bytes, out, line.sync);
    } else if (action == "remove") {
        Remove(in, bytes, out, line.sync);
    } else {
        WriteFileBytes(out, WithNewPreview(in, bytes, line), line.sync);
    }
    return 0;
}

} // namespace PixmoraCli
