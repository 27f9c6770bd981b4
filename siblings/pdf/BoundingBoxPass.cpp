#include "siblings/pdf/BoundingBoxPass.h"

#include "host/Results.h"
#include "siblings/pdf/GhostscriptRun.h"
#include "siblings/pdf/PassInput.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

// At the end of each page: the bbox device's box, in its pixels, and its resolution, on
// standard output (the device's own report goes to standard error, which the sandbox discards).
constexpr const char* PROLOGUE =
    "<< /EndPage { exch pop dup 2 ne { currentdevice getdeviceprops >> dup /HWResolution get "
    "exch /PageBoundingBox get (%%PixmoraMarks: ) print exch { =only ( ) print } forall "
    "{ =only ( ) print } forall () = } if 2 ne } >> setpagedevice";

// The most pages read from the pass's output: past that a file is not measured further.
constexpr size_t PAGES_MAX = 10000;

// "%%PixmoraMarks: xres yres llx lly urx ury" in the pass's output, one line a page.
bool ParseMarks(const std::string& path, std::vector<PageMarks>& pages) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    char line[512];
    while (pages.size() < PAGES_MAX && std::fgets(line, sizeof line, file) != nullptr) {
        double v[6];
        if (std::sscanf(line, "%%%%PixmoraMarks: %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2],
                        &v[3], &v[4], &v[5]) == 6 &&
            v[0] > 0 && v[1] > 0) {
            PageMarks marks;
            // An empty page leaves the box inverted.
            marks.marked = v[4] > v[2] && v[5] > v[3];
            if (marks.marked) {
                marks.llx = v[2] * 72 / v[0];
                marks.lly = v[3] * 72 / v[1];
                marks.urx = v[4] * 72 / v[0];
                marks.ury = v[5] * 72 / v[1];
            }
            pages.push_back(marks);
        }
    }
    std::fclose(file);
    // The showpage the pass adds after a program that has its own leaves one empty page more.
    if (pages.size() > 1 && !pages.back().marked) {
        pages.pop_back();
    }
    return !pages.empty();
}

// The pass on the first page, or on every page.
int32_t RunMarks(std::string_view postScript, bool allPages, std::vector<PageMarks>& pages) {
    const PrivateDirectory directory;
    RenderRequest request;
    request.prologue = PROLOGUE;
    request.passAllPages = allPages;
    int32_t result = PreparePass(postScript, directory, "bbox", request);
    if (result == RESULT_SUCCESS) {
        result = RunGhostscript(request);
    }
    if (result != RESULT_SUCCESS) {
        return result;
    }
    pages.clear();
    return ParseMarks(request.standardOutput, pages) ? RESULT_SUCCESS : RESULT_RENDERER;
}

} // namespace

int32_t FindPageMarks(std::string_view postScript, PageMarks& marks) {
    std::vector<PageMarks> pages;
    const int32_t result = RunMarks(postScript, false, pages);
    if (result == RESULT_SUCCESS) {
        marks = pages.front();
    }
    return result;
}

int32_t FindAllPageMarks(std::string_view postScript, std::vector<PageMarks>& pages) {
    return RunMarks(postScript, true, pages);
}

} // namespace Pixmora::Kernel::Codecs::Siblings
