/*
 * Combines the codec setting with an environment variable, so that either one alone can turn
 * rendering off; the setting is asked first.
 */
#include "siblings/pdf/render/RenderSwitch.h"

#include "host/CodecSettings.h"

#include <cstdlib>
#include <cstring>

namespace Pixmora::Kernel::Codecs::Siblings {

bool RenderingEnabled() {
    if (!CodecSettings::RenderPostScript()) {
        return false;
    }
    const char* off = std::getenv("PIXMORA_NO_RENDER");
    return off == nullptr || *off == '\0' || std::strcmp(off, "0") == 0;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
