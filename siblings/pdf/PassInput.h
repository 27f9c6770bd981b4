#pragma once

#include "siblings/pdf/GhostscriptRun.h"
#include "support/PrivateDirectory.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Pixmora::Kernel::Codecs::Siblings {

// Writes the program a renderer pass runs as the new file `path` (mode 0600): `postScript`, then
// a line break and a showpage for an EPS file that shows no page of its own (a second page, when
// it does, is never reached: a pass stops after the first). False when it cannot be written.
bool WritePassInput(const std::string& path, std::string_view postScript);

// A pass on `device` over `postScript` in `directory`: its input written there (input.ps), its
// standard output kept (pass.txt), the time and memory limits the settings give.
// RESULT_SUCCESS; RESULT_RENDERER_DISABLED with rendering off, RESULT_FILE_CREATE without the
// directory, RESULT_FILE_WRITE when the input cannot be written.
int32_t PreparePass(std::string_view postScript, const PrivateDirectory& directory,
                    const char* device, RenderRequest& request);

} // namespace Pixmora::Kernel::Codecs::Siblings
