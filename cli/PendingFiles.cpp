#include "cli/PendingFiles.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace PixmoraCli {

namespace {

enum SlotState : int { FREE = 0, FILLING = 1, SET = 2 };

struct Slot {
    std::atomic<int> state;
    char path[4096];
};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slot states");

// Zero-initialised (FREE) before the program starts, without code: a constructor that set each
// state would touch every page of the table (160 page faults at each start).
constinit Slot slots[PendingFiles::SLOTS]{};

} // namespace

int PendingFiles::Add(const std::string& path) {
    if (path.size() >= sizeof slots[0].path) {
        return -1;
    }
    for (int i = 0; i < SLOTS; ++i) {
        int expected = FREE;
        if (slots[i].state.compare_exchange_strong(expected, FILLING)) {
            std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
            slots[i].state.store(SET, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void PendingFiles::Remove(int slot) {
    if (slot >= 0 && slot < SLOTS) {
        slots[slot].state.store(FREE, std::memory_order_release);
    }
}

void PendingFiles::RemoveAll() {
    for (Slot& slot : slots) {
        if (slot.state.load(std::memory_order_acquire) == SET) {
            unlink(slot.path);
        }
    }
}

std::mutex& PendingFiles::CreationMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace PixmoraCli
