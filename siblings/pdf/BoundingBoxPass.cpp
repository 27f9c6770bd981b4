#include "siblings/pdf/BoundingBoxPass.h"

#include "host/Results.h"
#include "siblings/pdf/GhostscriptRun.h"
#include "siblings/pdf/PassInput.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

// At the end of the first page: the bbox device's box, in its pixels, and its resolution, on
// standard output (the device's own report goes to standard error, which the sandbox discards).
constexpr const char* PROLOGUE =
    "<< /EndPage { exch pop dup 2 ne { currentdevice getdeviceprops >> dup /HWResolution get "
    "exch /PageBoundingBox get (%%PixmoraMarks: ) print exch { =only ( ) print } forall "
    "{ =only ( ) print } forall () = } if 2 ne } >> setpagedevice";

// "%%PixmoraMarks: xres yres llx lly urx ury" in the pass's output.
bool ParseMarks(const std::string& path, PageMarks& marks) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    char line[512];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, file) != nullptr) {
        double v[6];
        if (std::sscanf(line, "%%%%PixmoraMarks: %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2],
                        &v[3], &v[4], &v[5]) == 6 &&
            v[0] > 0 && v[1] > 0) {
            found = true;
            // An empty page leaves the box inverted.
            marks.marked = v[4] > v[2] && v[5] > v[3];
            if (marks.marked) {
                marks.llx = v[2] * 72 / v[0];
                marks.lly = v[3] * 72 / v[1];
                marks.urx = v[4] * 72 / v[0];
                marks.ury = v[5] * 72 / v[1];
            }
        }
    }
    std::fclose(file);
    return found;
}

} // namespace

int32_t FindPageMarks(std::string_view postScript, PageMarks& marks) {
    const PrivateDirectory directory;
    RenderRequest request;
    request.prologue = PROLOGUE;
    int32_t result = PreparePass(postScript, directory, "bbox", request);
    if (result == RESULT_SUCCESS) {
        result = RunGhostscript(request);
    }
    if (result != RESULT_SUCCESS) {
        return result;
    }
    return ParseMarks(request.standardOutput, marks) ? RESULT_SUCCESS : RESULT_RENDERER;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
