// Describing raster EPS files: the header is read a statement at a time, so the cost must not
// depend on the size of the image behind it. Counters give the bytes a description takes
// through the redirect set and, for files, what the process read from the system.

#include "bench/BenchFiles.h"
#include "bench/BenchPictures.h"

#include "codec/Codec.h"
#include "host/FileInfo.h"
#include "host/Records.h"
#include "kernel/Streams.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace PixmoraBench {
namespace {

using namespace Pixmora::Kernel;

// Bytes this process has read through system calls so far (Linux), or -1.
int64_t SystemBytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return -1;
}

void RunInfo(benchmark::State& state, Codecs::KernelCodecsRedirects& redirects,
             const std::string& path, int32_t bits) {
    ReadCounter counter;
    counter.Wrap(redirects);
    Codecs::Codec codec;
    const int64_t systemBefore = SystemBytesRead();
    for (auto _ : state) {
        KernelStream* stream =
            redirects.Open(path, Codecs::OPEN_MODE_OPEN, Codecs::ACCESS_READ, Codecs::SHARE_READ);
        FILEINFO info;
        Codecs::INFODISPATCH describe(redirects);
        describe.fd = stream;
        describe.pInfo = &info;
        const int32_t result = codec.fltInfo(&describe);
        redirects.Close(stream);
        if (result != 1 || info.BitsPerPixel != bits) {
            state.SkipWithError("the picture is not described as the raster EPS it is");
            return;
        }
    }
    const int64_t systemAfter = SystemBytesRead();
    const auto runs = static_cast<double>(state.iterations());
    state.counters["bytes_read"] = static_cast<double>(counter.bytes) / runs;
    state.counters["read_calls"] = static_cast<double>(counter.calls) / runs;
    if (systemBefore >= 0 && systemAfter >= 0) {
        state.counters["system_bytes_read"] =
            static_cast<double>(systemAfter - systemBefore) / runs;
    }
}

void InfoFromMemory(benchmark::State& state) {
    const auto side = static_cast<int32_t>(state.range(0));
    const auto bits = static_cast<int32_t>(state.range(1));
    const std::shared_ptr<std::vector<uint8_t>> eps = CachedRasterEps(side, bits, Pattern::Noise);
    Codecs::KernelCodecsRedirects redirects = SingleBufferRedirects(eps);
    RunInfo(state, redirects, "picture.eps", bits);
    state.counters["file_bytes"] = static_cast<double>(eps->size());
}

void InfoFromFile(benchmark::State& state) {
    const auto side = static_cast<int32_t>(state.range(0));
    const auto bits = static_cast<int32_t>(state.range(1));
    const std::shared_ptr<std::vector<uint8_t>> eps = CachedRasterEps(side, bits, Pattern::Noise);
    const std::string path = ScratchFile("info.eps");
    WriteWholeFile(path, *eps);
    Codecs::KernelCodecsRedirects redirects = FileSystemRedirects();
    RunInfo(state, redirects, path, bits);
    state.counters["file_bytes"] = static_cast<double>(eps->size());
    std::remove(path.c_str());
}

void Pictures(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{1024, 8192}, {8, 1, 24}})->ArgNames({"side", "bits"});
}

BENCHMARK(InfoFromMemory)->Apply(Pictures);
BENCHMARK(InfoFromFile)->Apply(Pictures);

} // namespace
} // namespace PixmoraBench
