#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings {

// The marks of a page: the box around everything it paints, in PostScript points.
struct PageMarks {
    bool marked = false; // false: the page paints nothing
    double llx = 0;
    double lly = 0;
    double urx = 0;
    double ury = 0;
};

// The first page of `postScript` run by Ghostscript on its bbox device, in the renderer's
// sandbox and limits (RunGhostscript's pass, the time limit CodecSettings's), with a showpage
// after the program for an EPS file that has none. RESULT_SUCCESS with `marks`; the renderer's
// results otherwise (RESULT_RENDERER_DISABLED with rendering off, RESULT_TIMEOUT, RESULT_RENDERER,
// RESULT_FILE_CREATE when the private directory cannot be made).
int32_t FindPageMarks(std::string_view postScript, PageMarks& marks);

// The same pass's marks of every page, in order (at most 10000 pages; an empty page that only
// the pass's own showpage made is left out): at least one page on RESULT_SUCCESS.
int32_t FindAllPageMarks(std::string_view postScript, std::vector<PageMarks>& pages);

} // namespace Pixmora::Kernel::Codecs::Siblings
