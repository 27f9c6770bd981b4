#pragma once

#include "siblings/pdf/render/ChildLimits.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings {

// What the calling process and the renderer process (siblings/pdf/renderer/, the one executable
// that links the interpreter) say to each other over a SOCK_SEQPACKET pair. The renderer is
// started once, initialises the interpreter, sends a Hello and then takes jobs (handing them to
// a warmed copy of itself once that is ready, siblings/pdf/renderer/JobLoop.h): each job is one
// message on the control socket, carrying a socket of its own for the answer, the input file and
// the output file as descriptors. It forks a child a job; the child runs the page under the
// limits the job names and exits, and the renderer answers on the job's socket with how it ended.
// A renderer that dies closes every job's socket, so no caller waits on a dead one.
constexpr uint32_t kZygoteProtocol = 2;
// The control socket the renderer finds at start-up.
constexpr int kZygoteChannelFd = 3;
// A job's message, its texts included; larger ones are refused.
constexpr size_t kMostJobMessage = 64 << 10;

enum class JobKind : uint32_t {
    Render = 1, // draw the page: `text` is the device's set-up (DevicePostScript), which the
                // renderer runs after "mark /OutputFile (<the output>) "; a fourth descriptor,
                // when given, takes the interpreter's standard output (what `text` prints)
    Pass = 2,   // draw nothing: `text` runs before the file, the interpreter's standard output
                // goes to the output file
};

struct JobHeader {
    uint32_t protocol = kZygoteProtocol;
    JobKind kind = JobKind::Render;
    uint64_t addressSpace = 0; // ChildLimits, field by field
    uint64_t cpuSeconds = 0;
    uint64_t fileSize = 0;
    uint64_t openFiles = 0;
    double wallSeconds = 0; // the renderer kills the child's group past this
    uint32_t syscallFilter = 1;
    uint32_t textBytes = 0;      // then the text
    uint32_t directoryBytes = 0; // then the private directory's path
};

// A job as the caller gives it; the descriptors go beside the message.
struct Job {
    JobKind kind = JobKind::Render;
    ChildLimits limits;
    double wallSeconds = 30;
    bool syscallFilter = true;
    std::string text;
    std::string directory;
};

// The step of the child's set-up that failed, when one did.
enum class ChildStep : uint32_t {
    None = 0,
    Fork,
    Descriptors,
    Session,
    Directory,
    Limits,
    NoNewPrivs,
    Filter,
    Interpreter,
};

// Two a job: one when its child has been forked (`ended` 0), one when it has ended; a job the
// renderer could not start gets only the second.
struct JobAnswer {
    uint32_t protocol = kZygoteProtocol;
    uint32_t ended = 1;
    uint32_t started = 0;
    int32_t exitCode = -1;
    int32_t signal = 0;
    uint32_t timedOut = 0;
    ChildStep failedStep = ChildStep::None;
    int32_t failedErrno = 0;
    uint32_t syscallFilter = 0;
    uint32_t warmed = 0; // forked from the warmed interpreter
    int64_t peakKiB = 0;
    double cpuSeconds = 0;
};

// A child's exit status when the interpreter failed for want of memory (its VMerror): the
// address-space limit stopped it.
constexpr int kChildOutOfMemory = 124;

struct Hello {
    uint32_t protocol = kZygoteProtocol;
    int32_t interpreterRevision = 0; // the library's revision number, 10000 for 10.0.0
};

std::vector<char> EncodeJob(const Job& job);
// False for a message that is not a whole job of this protocol.
bool DecodeJob(const char* data, size_t size, Job& job);

// One message with up to four descriptors beside it; MSG_NOSIGNAL. False when not sent whole.
bool SendWithDescriptors(int socket, const void* data, size_t size, const int* fds, size_t count);

// One message and the descriptors that came with it (close-on-exec, at most `most`; the rest are
// closed). The message's size, 0 at the end of the stream, -1 on error (errno) or for a message
// cut short.
long ReceiveWithDescriptors(int socket, void* data, size_t size, std::vector<int>& fds,
                            size_t most);

} // namespace Pixmora::Kernel::Codecs::Siblings
