#pragma once

#include <mutex>
#include <string>

namespace PixmoraCli {

// The temporary files that outputs are being written to, so that a signal removes them all,
// however many are written at once. Add and Remove are thread-safe; RemoveAll is
// async-signal-safe (a fixed table of slots and unlink), for a signal handler.
class PendingFiles {
public:
    // As many as the command writes at once: one per job.
    static constexpr int SLOTS = 160;

    // Registers `path`; the slot to give Remove, or -1 when the path is too long or every slot
    // is taken (the file is then not removed by a signal).
    static int Add(const std::string& path);
    static void Remove(int slot);
    // Unlinks every registered file.
    static void RemoveAll();

    // Held while a temporary file is created and registered, and by whoever removes them all from
    // a thread (not a handler), so that no file exists unregistered when RemoveAll runs.
    static std::mutex& CreationMutex();
};

} // namespace PixmoraCli
