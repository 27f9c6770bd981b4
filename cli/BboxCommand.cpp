/*
 * Measures the tight box of each page and either reports it or writes it into a copy of the file.
 * PageBoxes is the common source: it tries the image placement first and falls back to the
 * renderer's marks when the build and the options allow that. RunBbox calls it directly for
 * reports on all pages, while --fix goes through WithTightBox and TightBox, which use the first
 * page only. Failures travel as CliError: a report catches them file by file and goes on, whereas
 * --fix lets them reach the caller.
 */
#include "cli/BboxCommand.h"

#include "cli/CliError.h"
#include "cli/EpsLayoutOf.h"
#include "cli/FileBytes.h"
#include "cli/JsonWriter.h"
#include "cli/Messages.h"
#include "cli/NativePage.h"
#include "container/BoundingBoxComments.h"
#include "container/EpsSections.h"
#include "host/Results.h"
#include "kernel/ResultNames.h"
#ifdef PIXMORA_HAVE_BBOX_PASS
#include "siblings/pdf/BoundingBoxPass.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace PixmoraCli {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs::Container;

namespace {

// [llx,lly,urx,ury]: whole points, or thousandths, rounded outward.
std::string BoxArray(const PointBox& box, bool whole) {
    // Lower edges round down and upper edges up, so the printed box never cuts off paint. From
    // 10.2004 the whole form gives 10 as a lower and 11 as an upper edge; the thousandths give
    // 10.200 and 10.201.
    const double scale = whole ? 1 : 1000;
    const auto number = [&](double v, bool up) {
        char text[32];
        const double rounded = (up ? std::ceil(v * scale) : std::floor(v * scale)) / scale;
        std::snprintf(text, sizeof text, whole ? "%.0f" : "%.3f", rounded);
        return std::string(text);
    };
    return "[" + number(box.llx, false) + "," + number(box.lly, false) + "," +
           number(box.urx, true) + "," + number(box.ury, true) + "]";
}

} // namespace

// Gives one entry a page and reports through `native`, which may be null, which way was taken. A
// result of the native path has exactly one entry.
std::vector<std::optional<PointBox>> PageBoxes(const std::string& in, std::string_view postScript,
                                               bool allPages, bool* native, bool mayRender) {
    // A page of one image is measured from its placement, with no interpreter.
    if (const std::optional<PointBox> placed = NativePageBox(postScript)) {
        if (native != nullptr) {
            *native = true;
        }
        return {placed};
    }
    if (native != nullptr) {
        *native = false;
    }
    // Tested only after the native path has declined, so --no-render still measures pages of one
    // image.
    if (!mayRender) {
        throw CliError(RESULT_RENDERER_DISABLED, in,
                       "the page is not one image, and --no-render leaves its box unknown");
    }
#ifdef PIXMORA_HAVE_BBOX_PASS
    namespace Siblings = Pixmora::Kernel::Codecs::Siblings;
    // The vector starts with one element because the single-page call writes into marks.front().
    std::vector<Siblings::PageMarks> marks(1);
    const int32_t result = allPages ? Siblings::FindAllPageMarks(postScript, marks)
                                    : Siblings::FindPageMarks(postScript, marks.front());
    if (result != RESULT_SUCCESS) {
        throw CliError(result, in, "cannot find the page's bounding box: " + ResultPhrase(result));
    }
    std::vector<std::optional<PointBox>> pages;
    // A page without marks keeps its place as nullopt, so that an index still matches the page's
    // number.
    for (const auto& page : marks) {
        pages.push_back(
            page.marked ? std::optional<PointBox>(PointBox{page.llx, page.lly, page.urx, page.ury})
                        : std::nullopt);
    }
    return pages;
#else
    (void)postScript;
    throw CliError(RESULT_RENDERER, in, "this build has no PostScript renderer to find the box");
#endif
}

PointBox TightBox(const std::string& in, std::string_view postScript, bool* native,
                  bool mayRender) {
    const std::optional<PointBox> first =
        PageBoxes(in, postScript, false, native, mayRender).front();
    // No box can be written for an empty page, so what PageBoxes reports as nullopt becomes an
    // error here.
    if (!first) {
        throw CliError(RESULT_FORMAT, in, "the page paints nothing: it has no bounding box");
    }
    return *first;
}

// Only the first section, the PostScript, is rewritten. The sections are views into `bytes`, which
// must stay alive until the new file is assembled.
std::string WithTightBox(const std::string& in, std::string_view bytes) {
    const EpsLayout layout = EpsLayoutOf(in, bytes);
    const std::string_view postScript = SectionBytes(bytes, layout.sections.front());
    const std::string fixed = WithBoxComments(postScript, TightBox(in, postScript));
    // A plain EPS has no header with offsets, so the changed PostScript already is the whole file.
    if (!layout.dos) {
        return fixed;
    }
    // A section the file does not have is handed on as an empty view.
    const auto section = [&](SectionKind kind) {
        const EpsSection* found = layout.Find(kind);
        return found != nullptr ? SectionBytes(bytes, *found) : std::string_view();
    };
    std::optional<std::string> file =
        AssembleDosEps(fixed, section(SectionKind::Wmf), section(SectionKind::Tiff));
    // New comments can lengthen the PostScript, so a file that fitted the header's 32-bit offsets
    // before may no longer do so.
    if (!file) {
        throw CliError(RESULT_FORMAT, in, "the file would pass the DOS EPS header's 4 GiB");
    }
    return *file;
}

int RunBbox(const CommandLine& line) {
    if (line.fix) {
        // The new contents are complete before WriteFileBytes is called, so a failed read or
        // measurement leaves OUT untouched.
        const std::string bytes = ReadFileBytes(line.files[0]);
        WriteFileBytes(line.files[1], WithTightBox(line.files[0], bytes), line.sync);
        return 0;
    }
    // Holds the worst exit status so far; one bad file does not stop the ones after it.
    int status = 0;
    for (const std::string& in : line.files) {
        try {
            const std::string bytes = ReadFileBytes(in);
            const EpsLayout layout = EpsLayoutOf(in, bytes);
            bool native = false;
            const auto pages = PageBoxes(in, SectionBytes(bytes, layout.sections.front()), true,
                                         &native, !line.noRender);
            // The first page also supplies the file's top-level box, so it must have one. An empty
            // later page is reported in its place instead, as null or as a line of text.
            if (!pages.front()) {
                throw CliError(RESULT_FORMAT, in,
                               "the page paints nothing: it has no bounding box");
            }
            const PointBox& box = *pages.front();
            if (line.json) {
                JsonObject object;
                object.AddString("file", in)
                    .AddNumber("result", RESULT_SUCCESS)
                    .AddRaw("bounding_box", BoxArray(box, true))
                    .AddRaw("hires_bounding_box", BoxArray(box, false))
                    .AddString("measured_by", native ? "native" : "renderer");
                // The list appears only for several pages; it repeats the first page so that its
                // entries match the page numbers.
                if (pages.size() > 1) {
                    std::string list;
                    for (const auto& page : pages) {
                        JsonObject one;
                        one.AddRaw("bounding_box", page ? BoxArray(*page, true) : "null")
                            .AddRaw("hires_bounding_box", page ? BoxArray(*page, false) : "null");
                        list += (list.empty() ? "" : ",") + one.Text();
                    }
                    object.AddRaw("pages", "[" + list + "]");
                }
                std::printf("%s\n", object.Text().c_str());
            } else {
                const std::string prefix =
                    line.files.size() > 1 ? DisplayName(in) + ": " : std::string();
                // A file of several pages: each page's lines after its number.
                for (size_t i = 0; i < pages.size(); ++i) {
                    if (pages.size() > 1) {
                        // Four percent signs in the format print as the two that a DSC comment
                        // starts with.
                        std::printf("%s%%%%Page: %zu\n", prefix.c_str(), i + 1);
                    }
                    if (pages[i]) {
                        std::printf("%s%s\n%s%s\n", prefix.c_str(),
                                    BoundingBoxLine(*pages[i]).c_str(), prefix.c_str(),
                                    HiResBoundingBoxLine(*pages[i]).c_str());
                    } else {
                        std::printf("%s(the page paints nothing)\n", prefix.c_str());
                    }
                }
            }
        } catch (const CliError& e) {
            // Standard output is buffered and standard error is not: without the flush a failure
            // could show up before the results of earlier files.
            std::fflush(stdout);
            if (line.json) {
                JsonObject object;
                object.AddString("file", in)
                    .AddNumber("result", e.Result())
                    .AddString("result_name", ResultName(e.Result()))
                    .AddString("message", e.what());
                std::printf("%s\n", object.Text().c_str());
            } else {
                std::fprintf(stderr, "%s\n", FailureMessage(in, e.what(), e.Result()).c_str());
            }
            // A caught error must not end in success, so a code that maps to 0 counts as 2. Files
            // ending with 1, 2 and 1 give 2 in all.
            status =
                std::max(status, ExitStatusFor(e.Result()) == 0 ? 2 : ExitStatusFor(e.Result()));
        }
    }
    std::fflush(stdout);
    return status;
}

} // namespace PixmoraCli
