#pragma once

#include "cli/CommandLine.h"

#include <optional>
#include <string>
#include <string_view>

namespace Pixmora::Kernel::Codecs::Container {
struct PointBox;
}

namespace PixmoraCli {

// pixmora-eps bbox IN... [--json]: the tight %%BoundingBox and %%HiResBoundingBox of each file's
// page, natively for a page of one image, else from gs's bbox device in the renderer's sandbox.
// bbox --fix IN OUT: the file with those two comments replaced or added and nothing else changed (a
// DOS EPS file's offsets follow).
int RunBbox(const CommandLine& line);

// The tight box of the page of the PostScript `postScript` (of the file `in`, for messages): the
// placement of its one image when the native path reads the page (NativePageBox; `*native` set
// then), else the marks of gs's bbox device (unless `mayRender` is false). CliError when the
// renderer fails or is not to run, or the page paints nothing.
Pixmora::Kernel::Codecs::Container::PointBox TightBox(const std::string& in,
                                                      std::string_view postScript,
                                                      bool* native = nullptr,
                                                      bool mayRender = true);

// The EPS file held in `bytes` with its box comments set to the page's tight box.
std::string WithTightBox(const std::string& in, std::string_view bytes);

} // namespace PixmoraCli
