#pragma once

namespace Pixmora::Kernel::Codecs::Siblings {

// Whether PostScript may be rendered now: CodecSettings::RenderPostScript, and the environment
// does not say PIXMORA_NO_RENDER (any value but empty or "0"). Read at each call, so that a
// server can turn the interpreter off for a process it starts without a code change.
bool RenderingEnabled();

} // namespace Pixmora::Kernel::Codecs::Siblings
