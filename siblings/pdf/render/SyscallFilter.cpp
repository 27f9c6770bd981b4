/*
 * Builds a seccomp program that allows system calls by default and refuses chosen ones with an
 * error code, so a refused call fails and the caller runs on. The parent adds the rules to a
 * libseccomp context, exports them as BPF instructions through a memory file and keeps them in a
 * vector; the child then only hands that vector to the kernel. A failure at any step of building
 * gives an empty program, which installing refuses. Without libseccomp the program is always
 * empty.
 */
#include "siblings/pdf/render/SyscallFilter.h"

#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <sched.h>

#ifdef PIXMORA_HAVE_SECCOMP
#include <seccomp.h>
#endif

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

// Process-wide and read or set from any thread; relaxed order is enough because no other data is
// published through it.
std::atomic<bool> filterWanted{true};

#ifdef PIXMORA_HAVE_SECCOMP

struct Context {
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    ~Context() {
        if (ctx != nullptr) {
            seccomp_release(ctx);
        }
    }
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Syscalls the renderer never needs and a hostile program could use to reach out of its box.
constexpr const char* kRefused[] = {
    "fork",
    "vfork",
    "ptrace",
    "process_vm_readv",
    "process_vm_writev",
    "mount",
    "umount2",
    "unshare",
    "setns",
    "bpf",
    "keyctl",
    "add_key",
    "request_key",
    "perf_event_open",
    "io_uring_setup",
    "io_uring_enter",
    "io_uring_register",
    "execveat",
    "pivot_root",
    "chroot",
    "userfaultfd",
    "open_by_handle_at",
    "kexec_load",
    "init_module",
    "finit_module",
    "delete_module",
    "move_mount",
    "fsopen",
    "fsmount",
    "open_tree",
};

// Returns false at the first rule that cannot be added, and the caller then drops the whole
// context, so a partial rule set is never exported.
bool Build(scmp_filter_ctx ctx, const char* execPath) {
    const uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
    for (const char* name : kRefused) {
        const int nr = seccomp_syscall_resolve_name(name);
        // A name this system's headers do not know cannot be called here either.
        if (nr != __NR_SCMP_ERROR && seccomp_rule_add(ctx, refuse, nr, 0) != 0) {
            return false;
        }
    }
    // A filter sees argument values, not the memory they point to, so the address itself is
    // compared. The same path text at another address gets EPERM; the string must stay where it is
    // until the exec.
    const auto addressOf = static_cast<scmp_datum_t>(reinterpret_cast<uintptr_t>(execPath));
    // The clone rule matches when the CLONE_THREAD bit is clear: flags of just SIGCHLD mask to 0
    // and get EPERM, while a new thread's flags keep the bit and pass.
    return seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(socket), 1,
                            SCMP_A0(SCMP_CMP_NE, AF_UNIX)) == 0 &&
           seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(socketpair), 1,
                            SCMP_A0(SCMP_CMP_NE, AF_UNIX)) == 0 &&
           seccomp_rule_add(ctx, refuse, SCMP_SYS(clone), 1,
                            SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)) == 0 &&
           seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0 &&
           seccomp_rule_add(ctx, refuse, SCMP_SYS(execve), 1, SCMP_A0(SCMP_CMP_NE, addressOf)) == 0;
}

// libseccomp 2.5 exports the program only to a descriptor: through a memory file into memory.
std::vector<sock_filter> Export(scmp_filter_ctx ctx) {
    const Fd file{::memfd_create("pixmora-filter", MFD_CLOEXEC)};
    struct stat st {};
    // The size must be a whole number of instructions, from 1 to BPF_MAXINSNS (4096). That bound
    // also lets the count fit the unsigned short that Install passes to the kernel.
    if (file.fd < 0 || seccomp_export_bpf(ctx, file.fd) != 0 || ::fstat(file.fd, &st) != 0 ||
        st.st_size <= 0 || st.st_size % sizeof(sock_filter) != 0 ||
        st.st_size > static_cast<off_t>(BPF_MAXINSNS * sizeof(sock_filter))) {
        return {};
    }
    std::vector<sock_filter> program(static_cast<size_t>(st.st_size) / sizeof(sock_filter));
    // The export left the file position at the end, so this reads from offset 0 explicitly. A
    // short read counts as failure.
    if (::pread(file.fd, program.data(), static_cast<size_t>(st.st_size), 0) != st.st_size) {
        return {};
    }
    return program;
}

#endif

} // namespace

bool SyscallFilter::Available() {
#ifdef PIXMORA_HAVE_SECCOMP
    return true;
#else
    return false;
#endif
}

SyscallFilter SyscallFilter::For([[maybe_unused]] const char* execPath) {
    SyscallFilter filter;
#ifdef PIXMORA_HAVE_SECCOMP
    const Context context;
    if (context.ctx != nullptr && Build(context.ctx, execPath)) {
        filter.program_ = Export(context.ctx);
    }
#endif
    return filter;
}

bool SyscallFilter::Install() const {
    // An empty program means the build failed or has no libseccomp; reporting an error keeps the
    // caller from taking it for an installed filter.
    if (program_.empty()) {
        errno = EINVAL;
        return false;
    }
    sock_fprog prog{static_cast<unsigned short>(program_.size()),
                    const_cast<sock_filter*>(program_.data())};
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog, 0, 0) == 0;
}

void SetSyscallFilterForTesting(bool on) {
    filterWanted.store(on, std::memory_order_relaxed);
}

bool SyscallFilterWanted() {
    return filterWanted.load(std::memory_order_relaxed);
}

} // namespace Pixmora::Kernel::Codecs::Siblings
