#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Pixmora::Kernel::Codecs::Siblings {

// The most a PDF written by the renderer may be.
inline constexpr uint64_t kMostPdfBytes = uint64_t{256} << 20;

// The first page of `postScript` as a PDF file written by Ghostscript's pdfwrite device in the
// renderer's sandbox and limits, its page the file's bounding box (-dEPSCrop), fonts as gs
// embeds them. RESULT_SUCCESS with the file's bytes in `pdf`; the renderer's results otherwise,
// RESULT_FILE_READ when its output cannot be read back.
int32_t WritePdfThroughRenderer(std::string_view postScript, std::string& pdf);

} // namespace Pixmora::Kernel::Codecs::Siblings
