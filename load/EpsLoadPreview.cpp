#include "load/EpsLoadPreview.h"

#include "host/Results.h"

namespace Pixmora::Kernel::Codecs {

// Placeholders until the preview loaders are built.
int32_t EpsLoadTiffPreview(LOADDISPATCH*, FILEINFO*) { return RESULT_FORMAT; }
int32_t EpsLoadWmfPreview(LOADDISPATCH*, FILEINFO*) { return RESULT_FORMAT; }

} // namespace Pixmora::Kernel::Codecs
