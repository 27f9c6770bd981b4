#include "load/EpsLoadRaster.h"

#include "host/Results.h"

namespace Pixmora::Kernel::Codecs {

// Placeholder until the raster loader is built.
int32_t EpsLoadRaster(LOADDISPATCH*, FILEINFO*) { return RESULT_FORMAT; }

} // namespace Pixmora::Kernel::Codecs
