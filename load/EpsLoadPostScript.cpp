#include "load/EpsLoadPostScript.h"

#include "host/Results.h"

namespace Pixmora::Kernel::Codecs {

// Placeholder until the PostScript section loader is built.
int32_t EpsLoadPostScript(LOADDISPATCH*, FILEINFO*) { return RESULT_FORMAT; }

} // namespace Pixmora::Kernel::Codecs
