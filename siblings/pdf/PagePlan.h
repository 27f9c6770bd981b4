#pragma once

#include "siblings/pdf/NativeRaster.h"
#include "siblings/pdf/page/DscComments.h"
#include "support/StreamReader.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Pixmora::Kernel::Codecs::Siblings {

// What the codec learns of a page before it renders or decodes anything: its comments, and
// whether (and how) the program paints one image the decoder takes. Made once for a describe
// and kept for the load that follows, so that neither the comments nor the program are read a
// second time.
struct PagePlan {
    int32_t factsResult = 0; // ReadPostScriptFacts' answer; the rest holds only on success
    PostScriptFacts facts;
    std::optional<bool> native; // not yet known until NativeOf asked
    NativeImage image;
};

// The plan of the page `reader` reads, with its comments: the one kept for the same bytes and
// settings when there is one, else a new one (kept while the kernel's reading of the file may
// ask again).
std::shared_ptr<const PagePlan> PlanOf(StreamReader& reader);

// The plan with `native` known: ReadNativeImage's answer, found once.
std::shared_ptr<const PagePlan> NativeOf(StreamReader& reader,
                                         std::shared_ptr<const PagePlan> plan);

// Forgets the plan of `reader`'s bytes: its load, the last that needs it, is under way.
void ForgetPlan(StreamReader& reader);

} // namespace Pixmora::Kernel::Codecs::Siblings
