// Saving an 8-bit grey bitmap as a raster EPS through the kernel's save conversion, to memory
// and to a file.

#include "bench/BenchFiles.h"
#include "bench/BenchPictures.h"

#include "codec/Codec.h"
#include "host/Records.h"
#include "kernel/Streams.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace PixmoraBench {
namespace {

using namespace Pixmora::Kernel;

// Makes the codec once, outside the timed loop, so that an iteration costs one SaveBitmap call.
// The picture has one byte per pixel, which is why the byte and item rates come from the same
// product.
void RunSaves(benchmark::State& state, Codecs::KernelCodecsRedirects& redirects,
              const std::string& path, const BitmapHandle& picture) {
    Codecs::Codec codec;
    for (auto _ : state) {
        // SaveBitmap answers 1 for success. A failure returns before the rates are set.
        if (SaveBitmap(codec, redirects, path, picture) != 1) {
            state.SkipWithError("the save failed");
            return;
        }
    }
    // Widened before multiplying: a side of 8192 gives 67,108,864 pixels, and 32 iterations of
    // that already pass the range of a 32-bit int.
    const int64_t pixels = static_cast<int64_t>(picture.Width) * picture.Height;
    state.SetBytesProcessed(state.iterations() * pixels);
    state.SetItemsProcessed(state.iterations() * pixels);
}

void SaveToMemory(benchmark::State& state) {
    BitmapHandle picture;
    MakeGreyBitmap(picture, static_cast<int32_t>(state.range(0)),
                   state.range(1) != 0 ? Pattern::Gradient : Pattern::Noise);
    // Held here as well as by the redirects, so that the size the last save left can be read after
    // the loop.
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    Codecs::KernelCodecsRedirects redirects = SingleBufferRedirects(bytes);
    RunSaves(state, redirects, "picture.eps", picture);
    state.counters["file_MB"] = static_cast<double>(bytes->size()) / 1e6;
}

void SaveToFile(benchmark::State& state) {
    BitmapHandle picture;
    MakeGreyBitmap(picture, static_cast<int32_t>(state.range(0)),
                   state.range(1) != 0 ? Pattern::Gradient : Pattern::Noise);
    Codecs::KernelCodecsRedirects redirects = FileSystemRedirects();
    const std::string path = ScratchFile("save.eps");
    RunSaves(state, redirects, path, picture);
    // Reached after a failed save too, so no scratch file stays behind.
    std::remove(path.c_str());
}

// side x side pixels, noise (0) or a gradient (1).
void Sizes(benchmark::internal::Benchmark* b) {
    // Three sides by two patterns make six runs per benchmark. Real time is measured so that
    // waiting for the disk counts.
    b->ArgsProduct({{1024, 4096, 8192}, {0, 1}})
        ->ArgNames({"side", "gradient"})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

BENCHMARK(SaveToMemory)->Apply(Sizes);
BENCHMARK(SaveToFile)->Apply(Sizes);

} // namespace
} // namespace PixmoraBench
