#pragma once

#include "siblings/pdf/render/ZygoteProtocol.h"

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

namespace Pixmora::Kernel::Codecs::Siblings {

// The program that runs the renderer process: PIXMORA_RENDERER when set (a path, or "exec" for
// none: every page then starts gs), else pixmora-renderer beside the shared object that holds
// this code (the codec modules' directory), else in `fallbackDirectory`. Empty when there is
// none.
std::string RendererProgram(const std::string& fallbackDirectory = {});

// Which renderer pages get here, for the command's --version: "zygote: <program> (interpreter
// revision N)" when a renderer process starts (one is started and stopped to know), else
// "gs process per page (<why not>)". `codecDirectory` is where an installed tree keeps it.
std::string RendererInForce(const std::string& codecDirectory);

// How one job ended, as the renderer process tells it.
struct JobResult {
    enum class Ending {
        Answered,    // `answer` holds the child's ending
        Unavailable, // no renderer process: the caller takes the exec path
        Died,        // the renderer process died while the job ran (it is restarted next time)
        Lost,        // no answer by the deadline and a margin
    };
    Ending ending = Ending::Unavailable;
    JobAnswer answer;
    bool networkNamespace = false; // the renderer process (and so every child) has its own
};

// The renderer process of this process ("zygote"): started on first use, on a thread of its
// own, with the exec path's fixed environment, in a network namespace of its own where the
// system allows one, and kept for the life of the process; never forked from per page, so the
// calling process may have threads. One that died is started again on the next job; one that
// could not start is not tried again.
class RendererProcess {
public:
    // The process's own, on RendererProgram().
    static RendererProcess& Shared();
    // One on `program` (empty: none), for a caller that wants one of its own (the command's
    // --version, tests).
    explicit RendererProcess(std::string program);
    ~RendererProcess();
    RendererProcess(const RendererProcess&) = delete;
    RendererProcess& operator=(const RendererProcess&) = delete;

    // Runs `job` on `input` and `output` (descriptors the caller keeps; a render's `printed`, when
    // not -1, takes what the interpreter prints) and waits for its answer until the job's own time
    // and a margin.
    JobResult Run(const Job& job, int input, int output, int printed = -1);

    // Whether one is running; starts one if none is and waits a little for it (a page that gets
    // false takes the exec path).
    bool Available();
    // The same, waiting until the start has succeeded or failed.
    bool Ready();
    // "<program> (interpreter revision 10000)" when one runs (after waiting for a start), else
    // why not.
    std::string Describe();
    // The renderer process's id, -1 when none runs (for tests that kill it).
    pid_t Pid();

    struct Connection;

private:
    struct State;
    std::shared_ptr<Connection> Connect(std::chrono::steady_clock::duration wait);
    void Forget(const std::shared_ptr<Connection>& connection);
    // Whether the renderer behind `connection` is still running (this process's own only).
    static bool StillRunning(const Connection& connection);

    const std::string program_;
    std::shared_ptr<State> state_;
};

} // namespace Pixmora::Kernel::Codecs::Siblings
