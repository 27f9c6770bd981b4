#pragma once

#include "host/FileInfo.h"

#include <string>
#include <string_view>

namespace PixmoraCli {

// For a raster EPS the EPS codec describes (format 16), which says nothing of its resolution:
// its pixels over the box its header gives (%%HiResBoundingBox where there is one, else
// %%BoundingBox), read from the first 64 KiB of the file. Leaves `info` as it is for other
// formats, a resolution already known, or no usable box.
void AddRasterResolution(const std::string& path, Pixmora::Kernel::FILEINFO& info);
// The same from the file's bytes, held in memory.
void AddRasterResolutionOf(std::string_view bytes, Pixmora::Kernel::FILEINFO& info);

} // namespace PixmoraCli
