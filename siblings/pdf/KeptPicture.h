#pragma once

#include "siblings/pdf/GhostscriptRun.h"
#include "support/PrivateDirectory.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Pixmora::Kernel::Codecs::Siblings {

// A page the description of a load has drawn already (its first pass watched the drawing), kept
// for the load: the private directory that holds the picture, the content key of the file
// (CopyScan::Key) and the request it was drawn with.
struct KeptPicture {
    std::unique_ptr<PrivateDirectory> directory;
    uint64_t key = 0;
    RenderRequest request;
};

// Keeps `picture` until its load takes it; the oldest of the few kept goes (with its directory)
// when the loads of more files are under way at once.
void KeepPicture(KeptPicture picture);

// The picture kept for the content `key` as `request` would draw it (the same page, resolution,
// origin, anti-aliasing and background), no longer kept; none when there is no such picture.
std::optional<KeptPicture> TakePicture(uint64_t key, const RenderRequest& request);

} // namespace Pixmora::Kernel::Codecs::Siblings
