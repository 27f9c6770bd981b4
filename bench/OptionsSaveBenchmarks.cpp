// Saving with the EPS writer's options to memory: colour hexadecimal, RunLength and Flate under
// ASCII85, and a DOS EPS file with its TIFF preview, on 24-bit pictures (grey ones for the grey
// layouts), in bytes of pixels per second; file_MB gives each layout's size.

#include "bench/BenchFiles.h"
#include "bench/BenchPictures.h"

#include "codec/Codec.h"
#include "host/Records.h"
#include "kernel/Streams.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace PixmoraBench {
namespace {

using namespace Pixmora::Kernel;
using Codecs::EpsCompression;
using Codecs::EpsPreview;
using Codecs::SaveOptions;

// range(0): side; range(1): gradient; range(2): the layout (see Layout).
SaveOptions Layout(int64_t which) {
    SaveOptions options;
    options.Color = which != 1;
    options.Compression = which == 2   ? EpsCompression::RunLength
                          : which >= 3 ? EpsCompression::Flate
                                       : EpsCompression::None;
    options.Preview = which == 4 ? EpsPreview::Tiff : EpsPreview::None;
    options.Dpi = 300;
    return options;
}

void SaveWithOptions(benchmark::State& state) {
    const auto side = static_cast<int32_t>(state.range(0));
    const Pattern pattern = state.range(1) != 0 ? Pattern::Gradient : Pattern::Noise;
    const SaveOptions options = Layout(state.range(2));
    BitmapHandle picture;
    if (options.Color) {
        MakeColourBitmap(picture, side, pattern);
    } else {
        MakeGreyBitmap(picture, side, pattern);
    }
    size_t fileBytes = 0;
    Codecs::Codec codec;
    for (auto _ : state) {
        MemoryFileSystem files;
        Codecs::KernelCodecsRedirects redirects = MemoryRedirects(files);
        if (SaveBitmap(codec, redirects, "picture.eps", picture, options) != 1) {
            state.SkipWithError("the save failed");
            return;
        }
        fileBytes = files.Get("picture.eps")->size();
    }
    const int64_t bytes =
        static_cast<int64_t>(picture.Width) * picture.Height * (options.Color ? 3 : 1);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["file_MB"] = static_cast<double>(fileBytes) / 1e6;
}

// layout: 0 colour hex, 1 grey run length, 2 colour run length, 3 colour flate, 4 colour flate
// with a TIFF preview.
void Layouts(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{1024, 4096}, {0, 1}, {0, 1, 2, 3, 4}})
        ->ArgNames({"side", "gradient", "layout"})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

BENCHMARK(SaveWithOptions)->Apply(Layouts);

} // namespace
} // namespace PixmoraBench
