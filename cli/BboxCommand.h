#pragma once

#include "cli/CommandLine.h"
#include "container/BoundingBoxComments.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PixmoraCli {

// pixmora-eps bbox IN... [--json]: the tight %%BoundingBox and %%HiResBoundingBox of each file's
// page (of each page, for a file of several), natively for a page of one image, else from gs's bbox
// device in the renderer's sandbox. bbox --fix IN OUT: the file with those two comments replaced or
// added and nothing else changed (a DOS EPS file's offsets follow).
int RunBbox(const CommandLine& line);

// The tight box of the page of the PostScript `postScript` (of the file `in`, for messages): the
// placement of its one image when the native path reads the page (NativePageBox; `*native` set
// then), else the marks of gs's bbox device (unless `mayRender` is false). CliError when the
// renderer fails or is not to run, or the page paints nothing.
Pixmora::Kernel::Codecs::Container::PointBox TightBox(const std::string& in,
                                                      std::string_view postScript,
                                                      bool* native = nullptr,
                                                      bool mayRender = true);

// The boxes of the pages of `postScript`, in order (nullopt for a page that paints nothing):
// one page, its image's placement, for a page the native path reads (`*native` set then); else
// the first page, or with `allPages` every page, that gs's bbox device saw (unless `mayRender` is
// false). CliError when the renderer fails
// or is not to run.
std::vector<std::optional<Pixmora::Kernel::Codecs::Container::PointBox>>
PageBoxes(const std::string& in, std::string_view postScript, bool allPages, bool* native = nullptr,
          bool mayRender = true);

// The EPS file held in `bytes` with its box comments set to the page's tight box.
std::string WithTightBox(const std::string& in, std::string_view bytes);

} // namespace PixmoraCli
