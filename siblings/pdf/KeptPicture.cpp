#include "siblings/pdf/KeptPicture.h"

#include <unistd.h>

#include <array>
#include <mutex>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

// A load takes its picture right after its description; more than a batch's threads have under
// way at once are not needed.
constexpr size_t kMostKept = 16;

// A picture and the process that keeps it: a forked copy of the caller that ends leaves the
// directory to its parent, whose load is still to take it.
struct Slot {
    std::optional<KeptPicture> picture;
    pid_t owner = -1;
    Slot() = default;
    Slot(Slot&&) = default;
    Slot& operator=(Slot&&) = default;
    ~Slot() {
        if (picture && owner != ::getpid()) {
            [[maybe_unused]] PrivateDirectory* left = picture->directory.release();
        }
    }
};

std::mutex keptMutex;
std::array<Slot, kMostKept> kept;
size_t nextKept = 0;

bool SameDrawing(const RenderRequest& a, const RenderRequest& b) {
    return a.width == b.width && a.height == b.height && a.dpi == b.dpi && a.originX == b.originX &&
           a.originY == b.originY && a.antialias == b.antialias && a.alpha == b.alpha;
}

} // namespace

void KeepPicture(KeptPicture picture) {
    Slot old; // removed outside the lock
    const std::lock_guard lock(keptMutex);
    old = std::move(kept[nextKept]);
    kept[nextKept].picture = std::move(picture);
    kept[nextKept].owner = ::getpid();
    nextKept = (nextKept + 1) % kept.size();
}

std::optional<KeptPicture> TakePicture(uint64_t key, const RenderRequest& request) {
    const std::lock_guard lock(keptMutex);
    for (Slot& slot : kept) {
        if (slot.picture && slot.owner == ::getpid() && slot.picture->key == key &&
            SameDrawing(slot.picture->request, request)) {
            std::optional<KeptPicture> taken = std::move(slot.picture);
            slot.picture.reset();
            return taken;
        }
    }
    return std::nullopt;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
