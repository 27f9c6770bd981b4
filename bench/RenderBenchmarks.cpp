// The cost of starting the PostScript renderer in its sandbox: a run of /bin/true in place of gs
// with and without the system-call filter (the filter is built for each run), and a whole render
// of a small page by gs.

#include "siblings/pdf/GhostscriptRun.h"
#include "siblings/pdf/render/SyscallFilter.h"
#include "support/PrivateDirectory.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace Pixmora::Kernel::Codecs;
using namespace Pixmora::Kernel::Codecs::Siblings;

// A request for a page of `side` x `side` pixels, its input and output in `directory`.
RenderRequest Request(const PrivateDirectory& directory, uint32_t side) {
    RenderRequest request;
    request.input = directory.File("input.ps");
    request.output = directory.File("page.ppm");
    request.directory = directory.Path();
    request.width = request.height = side;
    return request;
}

void RunStandIn(benchmark::State& state) {
    ::setenv("PIXMORA_GHOSTSCRIPT", "/bin/true", 1);
    SetSyscallFilterForTesting(state.range(0) != 0);
    const PrivateDirectory directory;
    const RenderRequest request = Request(directory, 10);
    for (auto _ : state) {
        benchmark::DoNotOptimize(RunGhostscript(request));
    }
    SetSyscallFilterForTesting(true);
    ::unsetenv("PIXMORA_GHOSTSCRIPT");
}
BENCHMARK(RunStandIn)->Arg(0)->Arg(1)->ArgName("filter")->Unit(benchmark::kMillisecond);

void RenderSmallPage(benchmark::State& state) {
    if (::access("/usr/bin/gs", X_OK) != 0) {
        state.SkipWithError("gs is not installed");
        return;
    }
    const PrivateDirectory directory;
    const RenderRequest request = Request(directory, 100);
    std::ofstream(request.input) << "%!PS\n0 0 1 setrgbcolor 10 10 80 80 rectfill showpage\n";
    for (auto _ : state) {
        benchmark::DoNotOptimize(RunGhostscript(request));
    }
}
BENCHMARK(RenderSmallPage)->Unit(benchmark::kMillisecond);

} // namespace
