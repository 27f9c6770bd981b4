// pixmora-renderer: the PostScript interpreter, initialised once and forked for every page. The
// "PDF" codec starts it with the control socket on descriptor 3 and talks to it as
// siblings/pdf/render/ZygoteProtocol.h says. It is the only program of the project that links
// the interpreter's library.

#include "siblings/pdf/render/ZygoteProtocol.h"
#include "siblings/pdf/renderer/Interpreter.h"
#include "siblings/pdf/renderer/JobLoop.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    using namespace Pixmora;
    using Kernel::Codecs::Siblings::kZygoteChannelFd;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        Renderer::Interpreter probe;
        std::printf("pixmora-renderer, interpreter revision %d\n", probe.Revision());
        return 0;
    }
    // Only as the codec starts it: the control socket on its descriptor.
    struct stat st {};
    if (argc != 1 || ::fstat(kZygoteChannelFd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        std::fprintf(stderr, "pixmora-renderer: started by the PostScript codec only\n");
        return 2;
    }
    // A caller that has gone must not kill us mid-answer; the send says so instead.
    ::signal(SIGPIPE, SIG_IGN);
    Renderer::Interpreter interpreter;
    Kernel::Codecs::Siblings::Hello hello;
    if (!interpreter.Start()) {
        return 1;
    }
    hello.interpreterRevision = interpreter.Revision();
    if (::send(kZygoteChannelFd, &hello, sizeof hello, MSG_NOSIGNAL) !=
        static_cast<ssize_t>(sizeof hello)) {
        return 1;
    }
    // Without the interpreter's tear-down: its children are gone, and the system frees the rest.
    std::_Exit(Renderer::ServeJobs(interpreter, kZygoteChannelFd));
}
