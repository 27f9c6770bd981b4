#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Pixmora::Kernel::Codecs::Container {

// Previews for a DOS EPS file, written as their readers want them. Both take the picture top
// row first: `rgb` 3 x width x height bytes, `bilevel` one byte a pixel (0 black, else white).

// A Windows metafile that draws the picture as one StretchDIB record holding a 24-bit
// device-independent bitmap, stretched over a window of the page's size in points (twips, or
// fewer units an inch for a page larger than 16-bit twips can hold). With `placeable`, the
// 22-byte placeable header (bounding box, units an inch, checksum) comes first, as a stand-alone
// .wmf file has it; a DOS EPS file's metafile section has none (its readers, and epstool, take
// the section as a plain metafile). nullopt when the bitmap is too large for a record.
std::optional<std::string> BitmapMetafile(const std::vector<uint8_t>& rgb, uint32_t width,
                                          uint32_t height, uint32_t widthPoints,
                                          uint32_t heightPoints, bool placeable);

// A little-endian TIFF of one strip, 1 bit a pixel, uncompressed, 0 black (the kind old office
// programs read).
std::string BilevelTiff(const std::vector<uint8_t>& bilevel, uint32_t width, uint32_t height,
                        uint32_t dpi);

} // namespace Pixmora::Kernel::Codecs::Container
