#pragma once

#include "host/Redirects.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Pixmora::Kernel::Codecs::Container {

// The most of a file read to find and hold an EPSI preview: an 8-bit preview of some 5000 x
// 5000 pixels. A larger one is not read as a preview.
inline constexpr uint64_t EPSI_TEXT_MAX = 64u << 20;

// The EPSI preview (its %%BeginPreview line through its %%EndPreview line) of the PostScript
// file on `stream`, or of the PostScript section of the DOS EPS file on it (nothing past that
// section is read), read from the start through `redirects`: nothing when there is none, it is
// larger than EPSI_TEXT_MAX, or the stream (the section) ends first. The stream's position is left
// anywhere.
std::optional<std::string> ReadEpsiText(KernelCodecsRedirects& redirects, KernelStream* stream);

} // namespace Pixmora::Kernel::Codecs::Container
