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

// `bits` is the depth the file must be described with, or 0 for a file that is not described.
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
        if (bits == 0 ? result != 0 : (result != 1 || info.BitsPerPixel != bits)) {
            state.SkipWithError("the file is not described as it should be");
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

// A vector page of strokes, about `megabytes` MB, as drawing programs write them: the header
// reader goes through all of it without meeting an image call.
std::vector<uint8_t> StrokePage(int64_t megabytes) {
    std::string text = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 612 792\r\n"
                       "/bd {bind def} bind def\r\n/m {moveto} bd\r\n/l {lineto} bd\r\n"
                       "/s {stroke} bd\r\n/w {setlinewidth} bd\r\n";
    const auto target = static_cast<size_t>(megabytes) << 20;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % 61200;
    };
    char line[96];
    while (text.size() < target) {
        const uint32_t x0 = next(), y0 = next(), x1 = next(), y1 = next();
        std::snprintf(line, sizeof line, "%u.%02u %u.%02u m %u.%02u %u.%02u l s\r\n", x0 / 100,
                      x0 % 100, y0 / 100, y0 % 100, x1 / 100, x1 % 100, y1 / 100, y1 % 100);
        text += line;
    }
    text += "showpage\r\n%%EOF\r\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

void InfoOfStrokePage(benchmark::State& state) {
    const std::vector<uint8_t> page = StrokePage(state.range(0));
    const std::string path = ScratchFile("strokes.eps");
    WriteWholeFile(path, page);
    Codecs::KernelCodecsRedirects redirects = FileSystemRedirects();
    RunInfo(state, redirects, path, 0);
    state.counters["file_bytes"] = static_cast<double>(page.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    std::remove(path.c_str());
}
BENCHMARK(InfoOfStrokePage)->Arg(24)->Arg(2)->ArgName("MB")->Unit(benchmark::kMillisecond);

void Pictures(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{1024, 8192}, {8, 1, 24}})->ArgNames({"side", "bits"});
}

BENCHMARK(InfoFromMemory)->Apply(Pictures);
BENCHMARK(InfoFromFile)->Apply(Pictures);

} // namespace
} // namespace PixmoraBench
