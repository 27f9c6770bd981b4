/*
 * Turns a job into one flat message and back, and carries messages with open descriptors over a
 * local socket. A message is a fixed header, then the text, then the directory, with both lengths
 * in the header and no terminators. The header is copied as raw bytes, so both ends must share its
 * layout. Decoding checks the lengths against the size received before it reads either string.
 * Descriptors travel as SCM_RIGHTS control data beside the bytes.
 */
#include "siblings/pdf/render/ZygoteProtocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {
constexpr size_t kMostDescriptors = 4;
} // namespace

std::vector<char> EncodeJob(const Job& job) {
    JobHeader header;
    header.kind = job.kind;
    header.addressSpace = job.limits.addressSpace;
    header.cpuSeconds = job.limits.cpuSeconds;
    header.fileSize = job.limits.fileSize;
    header.openFiles = job.limits.openFiles;
    header.wallSeconds = job.wallSeconds;
    header.syscallFilter = job.syscallFilter ? 1 : 0;
    header.textBytes = static_cast<uint32_t>(job.text.size());
    header.directoryBytes = static_cast<uint32_t>(job.directory.size());
    const size_t size = sizeof header + job.text.size() + job.directory.size();
    // An encoded job holds at least the header, so an empty result can only mean it was too large.
    if (size > kMostJobMessage) {
        return {};
    }
    std::vector<char> message(size);
    std::memcpy(message.data(), &header, sizeof header);
    std::memcpy(message.data() + sizeof header, job.text.data(), job.text.size());
    std::memcpy(message.data() + sizeof header + job.text.size(), job.directory.data(),
                job.directory.size());
    return message;
}

bool DecodeJob(const char* data, size_t size, Job& job) {
    JobHeader header;
    if (size < sizeof header) {
        return false;
    }
    std::memcpy(&header, data, sizeof header);
    // The sum is taken in 64 bits because two 32-bit lengths could wrap. It must match exactly:
    // lengths 5 and 3 need 8 bytes after the header, neither more nor fewer. The earlier size
    // check keeps the subtraction from going below zero.
    if (header.protocol != kZygoteProtocol ||
        (header.kind != JobKind::Render && header.kind != JobKind::Pass) ||
        uint64_t{header.textBytes} + header.directoryBytes != size - sizeof header) {
        return false;
    }
    // From here `job` is overwritten, even if the check for NUL bytes below then fails, so use it
    // only when the result is true.
    job.kind = header.kind;
    job.limits.addressSpace = static_cast<rlim_t>(header.addressSpace);
    job.limits.cpuSeconds = static_cast<rlim_t>(header.cpuSeconds);
    job.limits.fileSize = static_cast<rlim_t>(header.fileSize);
    job.limits.openFiles = static_cast<rlim_t>(header.openFiles);
    job.wallSeconds = header.wallSeconds;
    job.syscallFilter = header.syscallFilter != 0;
    job.text.assign(data + sizeof header, header.textBytes);
    job.directory.assign(data + sizeof header + header.textBytes, header.directoryBytes);
    // Texts go to the interpreter and to chdir as C strings.
    return job.text.find('\0') == std::string::npos &&
           job.directory.find('\0') == std::string::npos;
}

bool SendWithDescriptors(int socket, const void* data, size_t size, const int* fds, size_t count) {
    if (count > kMostDescriptors) {
        return false;
    }
    iovec part{const_cast<void*>(data), size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostDescriptors)] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (count > 0) {
        message.msg_control = control;
        // The buffer length includes the trailing padding and cmsg_len does not: for one
        // descriptor on 64-bit Linux, 24 and 20.
        message.msg_controllen = CMSG_SPACE(sizeof(int) * count);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * count);
        std::memcpy(CMSG_DATA(header), fds, sizeof(int) * count);
    }
    ssize_t sent = 0;
    do {
        // MSG_NOSIGNAL makes a peer that has gone away an EPIPE error instead of a SIGPIPE that
        // could end the process.
        sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(size);
}

long ReceiveWithDescriptors(int socket, void* data, size_t size, std::vector<int>& fds,
                            size_t most) {
    iovec part{data, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostDescriptors)] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = 0;
    do {
        // Descriptors arrive close-on-exec in the same step, so a program started meanwhile by
        // another thread cannot inherit them.
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    // Descriptors are collected before the result is checked, because a truncated message may
    // already have delivered some. The caller owns what is in `fds` even when -1 is returned.
    // After a failed receive the zeroed buffer holds no SCM_RIGHTS header, so nothing is taken.
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) {
            continue;
        }
        const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            // `most` bounds the whole vector, entries already there included; a surplus descriptor
            // is closed, or it would stay open in this process.
            if (fds.size() < most) {
                fds.push_back(fd);
            } else {
                ::close(fd);
            }
        }
    }
    if (got < 0) {
        return -1;
    }
    // A cut message or cut control data is an error, as part of a job cannot be used.
    if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
        errno = EMSGSIZE;
        return -1;
    }
    return static_cast<long>(got);
}

} // namespace Pixmora::Kernel::Codecs::Siblings
