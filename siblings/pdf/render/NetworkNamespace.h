#pragma once

#include <sys/types.h>

#include <array>

namespace Pixmora::Kernel::Codecs::Siblings {

// The lines a child writes to its own /proc/self/uid_map and gid_map after it made a user
// namespace: its own ids mapped to themselves, so that the files it makes are ours as before.
// Made in the parent; the child only writes them.
struct IdMaps {
    std::array<char, 48> uidMap{};
    std::array<char, 48> gidMap{};
    static IdMaps OfThisProcess();
};

// Gives the calling process a network namespace of its own (no interfaces but a loopback that is
// down): with a user namespace where unprivileged ones are allowed, else alone where the
// process may. Async-signal-safe, for a single-threaded child. Unavailable when the system
// allows neither and the process is unchanged; Failed when the user namespace was made but our
// ids could not be mapped in it (the process must not go on).
enum class Namespace { Entered, Unavailable, Failed };
Namespace EnterNetworkNamespace(const IdMaps& maps);

// Whether a child can do so here: asked once of a child that ends at once.
bool NetworkNamespaceAvailable();

} // namespace Pixmora::Kernel::Codecs::Siblings
