#pragma once

#include <linux/filter.h>

#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings {

// A seccomp filter for the renderer, built in the parent (libseccomp allocates) and installed in
// the child right before exec with one prctl, which is async-signal-safe. The interpreter keeps
// it, and so does anything it could exec. It refuses: sockets other than AF_UNIX, new processes
// (fork, vfork, clone without CLONE_THREAD; clone3 answers ENOSYS so that glibc falls back to
// clone, whose flags a filter can see), ptrace, process_vm_*, mount, umount2, unshare, setns,
// bpf, the key syscalls, perf_event_open, io_uring, and every program but the renderer.
//
// Admitting only the renderer's execve: the filter lets execve through only when its path
// argument is the very pointer the parent prepared and the child passes. The exec replaces the
// address space, so an execve from the interpreter would have to put its path at that address
// by chance; a PostScript program cannot choose pointers. And without fork the interpreter
// could at most replace itself, still under this filter, these limits and no_new_privs.
class SyscallFilter {
public:
    // Whether the build has libseccomp; without it no filter is installed.
    static bool Available();

    // The filter admitting execve of `execPath` (that pointer). Empty when not Available or the
    // filter could not be built.
    static SyscallFilter For(const char* execPath);

    bool Empty() const { return program_.empty(); }
    // Installs the filter in the calling process. Async-signal-safe. Needs no_new_privs (or
    // CAP_SYS_ADMIN). False with errno set on failure.
    bool Install() const;

private:
    std::vector<sock_filter> program_;
};

// Tests whose stand-in renderer is a shell script that runs other programs (sleep, touch) turn
// the filter off; it is on otherwise.
void SetSyscallFilterForTesting(bool on);
bool SyscallFilterWanted();

} // namespace Pixmora::Kernel::Codecs::Siblings
