#include "siblings/pdf/KeptPicture.h"

#include <array>
#include <mutex>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

// A load takes its picture right after its description; more than a batch's threads have under
// way at once are not needed.
constexpr size_t kMostKept = 16;

std::mutex keptMutex;
std::array<std::optional<KeptPicture>, kMostKept> kept;
size_t nextKept = 0;

bool SameDrawing(const RenderRequest& a, const RenderRequest& b) {
    return a.width == b.width && a.height == b.height && a.dpi == b.dpi && a.originX == b.originX &&
           a.originY == b.originY && a.antialias == b.antialias && a.alpha == b.alpha;
}

} // namespace

void KeepPicture(KeptPicture picture) {
    std::optional<KeptPicture> old; // removed outside the lock
    const std::lock_guard lock(keptMutex);
    old = std::move(kept[nextKept]);
    kept[nextKept] = std::move(picture);
    nextKept = (nextKept + 1) % kept.size();
}

std::optional<KeptPicture> TakePicture(uint64_t key, const RenderRequest& request) {
    const std::lock_guard lock(keptMutex);
    for (std::optional<KeptPicture>& slot : kept) {
        if (slot && slot->key == key && SameDrawing(slot->request, request)) {
            std::optional<KeptPicture> taken = std::move(slot);
            slot.reset();
            return taken;
        }
    }
    return std::nullopt;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
