/*
 * Moves the calling process into a network namespace of its own and tells whether that can be done
 * here. The id maps are formatted before the fork, so that the child only has to write them. The
 * availability question runs the same steps in a throwaway child and remembers the answer.
 */
#include "siblings/pdf/render/NetworkNamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

bool WriteWhole(const char* path, const char* text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const size_t length = std::strlen(text);
    // The kernel accepts an id map in a single write only, so a short write counts as failure and
    // is not continued.
    const bool ok = ::write(fd, text, length) == static_cast<ssize_t>(length);
    ::close(fd);
    return ok;
}

} // namespace

IdMaps IdMaps::OfThisProcess() {
    IdMaps maps;
    // User id 1000 gives "1000 1000 1": the id inside, the id outside, and a range of one.
    std::snprintf(maps.uidMap.data(), maps.uidMap.size(), "%u %u 1\n",
                  static_cast<unsigned>(::geteuid()), static_cast<unsigned>(::geteuid()));
    std::snprintf(maps.gidMap.data(), maps.gidMap.size(), "%u %u 1\n",
                  static_cast<unsigned>(::getegid()), static_cast<unsigned>(::getegid()));
    return maps;
}

Namespace EnterNetworkNamespace(const IdMaps& maps) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
        // In a user namespace without a map our ids are unmapped and making a file fails; a
        // process may map its own ids once setgroups is denied.
        const bool mapped = WriteWhole("/proc/self/setgroups", "deny") &&
                            WriteWhole("/proc/self/uid_map", maps.uidMap.data()) &&
                            WriteWhole("/proc/self/gid_map", maps.gidMap.data());
        return mapped ? Namespace::Entered : Namespace::Failed;
    }
    // The failed call above changed nothing, so this tries without a user namespace, which needs
    // privilege but no maps.
    return ::unshare(CLONE_NEWNET) == 0 ? Namespace::Entered : Namespace::Unavailable;
}

bool NetworkNamespaceAvailable() {
    static std::once_flag once;
    static bool available = false;
    std::call_once(once, [] {
        const IdMaps maps = IdMaps::OfThisProcess();
        // The caller must stay in its own namespaces, and a threaded process may not make a user
        // namespace, hence a child.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::_exit(EnterNetworkNamespace(maps) == Namespace::Entered ? 0 : 1);
        }
        if (pid < 0) {
            return;
        }
        int status = 0;
        pid_t r = 0;
        do {
            r = ::waitpid(pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        available = r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    });
    return available;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
