#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Pixmora::Kernel {

// How many of a file's first bytes CodecsFor looks at.
inline constexpr size_t CODEC_MAGIC_BYTES = 16;

// The codecs of KernelCodecOrder, in that order, that can recognise a file beginning with
// `first` (its first CODEC_MAGIC_BYTES bytes, fewer for a shorter file): a file that begins
// with "%!" or the DOS EPS magic is only PostScript's ("EPS", "PDF"), one with the TIFF or a
// metafile's magic only that codec's; any other file is offered to all of them. Internal to the
// kernel library.
std::vector<std::string> CodecsFor(std::span<const uint8_t> first);

} // namespace Pixmora::Kernel
