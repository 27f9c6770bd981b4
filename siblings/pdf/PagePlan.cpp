#include "siblings/pdf/PagePlan.h"

#include "host/CodecSettings.h"
#include "host/ReadingSerial.h"
#include "host/Results.h"

#include <array>
#include <mutex>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

// The kernel's reading of the file (the same open file, its bytes read once), the position of
// its end as this stream sees it (a section window's is counted from the section's start, so
// two sections of one file differ), and every setting the plan depends on.
struct PlanKey {
    uint64_t reading = 0;
    int64_t end = 0;
    uint64_t maxPixels = 0;
    bool operator==(const PlanKey&) const = default;
};

std::optional<PlanKey> KeyOf(StreamReader& reader) {
    const uint64_t reading = ReadingSerial(reader.Stream());
    if (reading == 0) {
        return std::nullopt; // a stream the kernel cannot vouch for: nothing is kept
    }
    return PlanKey{reading, reader.End(), CodecSettings::MaxPixels()};
}

// A few plans, newest first: a describe and its load follow each other, and a handful of
// threads may be at it at once.
class PlanShelf {
public:
    std::shared_ptr<const PagePlan> Find(const PlanKey& key) {
        std::lock_guard lock(mutex_);
        for (const Slot& slot : slots_) {
            if (slot.plan != nullptr && slot.key == key) {
                return slot.plan;
            }
        }
        return nullptr;
    }

    void Keep(const PlanKey& key, std::shared_ptr<const PagePlan> plan) {
        std::lock_guard lock(mutex_);
        size_t at = slots_.size() - 1; // the oldest goes, unless the key is there
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].plan != nullptr && slots_[i].key == key) {
                at = i;
                break;
            }
        }
        for (size_t i = at; i > 0; --i) {
            slots_[i] = std::move(slots_[i - 1]);
        }
        slots_[0] = Slot{key, std::move(plan)};
    }

    void Forget(const PlanKey& key) {
        std::lock_guard lock(mutex_);
        for (Slot& slot : slots_) {
            if (slot.key == key) {
                slot = Slot{};
            }
        }
    }

private:
    struct Slot {
        PlanKey key;
        std::shared_ptr<const PagePlan> plan;
    };
    std::mutex mutex_;
    std::array<Slot, 8> slots_;
};

PlanShelf& Shelf() {
    static PlanShelf shelf;
    return shelf;
}

} // namespace

std::shared_ptr<const PagePlan> PlanOf(StreamReader& reader) {
    const std::optional<PlanKey> key = KeyOf(reader);
    if (key) {
        if (auto kept = Shelf().Find(*key)) {
            return kept;
        }
    }
    auto plan = std::make_shared<PagePlan>();
    plan->factsResult = ReadPostScriptFacts(reader, plan->facts);
    if (key) {
        Shelf().Keep(*key, plan);
    }
    return plan;
}

std::shared_ptr<const PagePlan> NativeOf(StreamReader& reader,
                                         std::shared_ptr<const PagePlan> plan) {
    if (plan->native.has_value()) {
        return plan;
    }
    auto known = std::make_shared<PagePlan>(*plan);
    known->native = ReadNativeImage(reader, known->facts, known->image);
    if (const std::optional<PlanKey> key = KeyOf(reader)) {
        Shelf().Keep(*key, known);
    }
    return known;
}

void ForgetPlan(StreamReader& reader) {
    if (const std::optional<PlanKey> key = KeyOf(reader)) {
        Shelf().Forget(*key);
    }
}

} // namespace Pixmora::Kernel::Codecs::Siblings
