// Describing and loading raster EPS files of 1, 8 and 24 bits, from memory and from a file,
// into a kernel bitmap through the kernel's load callback.

#include "bench/BenchFiles.h"
#include "bench/BenchPictures.h"

#include "codec/Codec.h"
#include "host/FileInfo.h"
#include "host/Records.h"
#include "kernel/KernelSettings.h"
#include "kernel/LoadCallback.h"
#include "kernel/Streams.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace PixmoraBench {
namespace {

using namespace Pixmora::Kernel;

// One benchmark case. The same three values select the EPS to load and later regenerate the
// samples it must produce.
struct Picture {
    int32_t side;
    int32_t bits;
    Pattern pattern;
};

// The order of the ranges must match the argument lists in Pictures: 1024, 24, 1 is a 24-bit
// gradient of 1024 x 1024.
Picture PictureOf(const benchmark::State& state) {
    return {static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
            state.range(2) != 0 ? Pattern::Gradient : Pattern::Noise};
}

// Describes the file as the kernel does before it loads: 1 when it is the raster EPS expected.
int32_t Describe(Codecs::Codec& codec, Codecs::KernelCodecsRedirects& redirects,
                 const std::string& path, FILEINFO& info) {
    KernelStream* stream =
        redirects.Open(path, Codecs::OPEN_MODE_OPEN, Codecs::ACCESS_READ, Codecs::SHARE_READ);
    // A failed open counts as not described, so RunLoads reports it as an error and starts no
    // load.
    if (stream == nullptr) {
        return 0;
    }
    Codecs::INFODISPATCH describe(redirects);
    describe.fd = stream;
    describe.pInfo = &info;
    const int32_t result = codec.fltInfo(&describe);
    // Closed whatever fltInfo returned; what it stored in `info` belongs to the caller and
    // outlasts the stream.
    redirects.Close(stream);
    return result;
}

// Whether the bitmap holds the picture's rows, top row first.
bool HoldsPicture(const BitmapHandle& bitmap, const Picture& picture) {
    const std::vector<uint8_t> rows = PictureRows(picture.side, picture.bits, picture.pattern);
    const auto rowBytes = static_cast<size_t>(RowBytes(picture.side, picture.bits));
    for (int32_t y = 0; y < picture.side; ++y) {
        // `y` counts from the top of the picture, and StorageRow turns it into the index that Row
        // takes. Only rowBytes are compared, so anything a bitmap row holds beyond them is
        // ignored.
        if (std::memcmp(bitmap.Row(bitmap.StorageRow(y)), rows.data() + y * rowBytes, rowBytes) !=
            0) {
            return false;
        }
    }
    return true;
}

// Describes the file once, loads it in the timed loop and checks the samples once at the end, so
// neither the description nor the check is part of the measured time.
void RunLoads(benchmark::State& state, const Picture& picture,
              Codecs::KernelCodecsRedirects& redirects, const std::string& path, size_t fileBytes) {
    Codecs::Codec codec;
    FILEINFO info;
    // Describe has to come first in the condition, since it fills the `info` that the other two
    // tests read. All loads then share that description.
    if (Describe(codec, redirects, path, info) != 1 || info.BitsPerPixel != picture.bits ||
        info.Width != picture.side) {
        state.SkipWithError("the picture is not described as the raster EPS it is");
        return;
    }
    // One bitmap for every run: the first load allocates it, the others fill it again.
    BitmapHandle bitmap;
    for (auto _ : state) {
        // A new dispatch for each run, so no field set during one load carries over to the next.
        Codecs::LOADDISPATCH load(redirects);
        load.pszFile = path;
        load.pFileInfo = &info;
        load.pBitmap = &bitmap;
        load.pfnCallback = &StoreRowsCallback;
        load.uNominalBufSize = KernelSettings::NominalBufferSize();
        if (codec.fltLoad(&load) != 1) {
            state.SkipWithError("the load failed");
            // SkipWithError does not leave the loop by itself, so the return is needed.
            return;
        }
    }
    // Judges the bitmap as the last load left it. A mismatch marks the case as failed, so no speed
    // is reported for wrong samples.
    if (!HoldsPicture(bitmap, picture)) {
        state.SkipWithError("the load delivered other samples than the picture's");
        return;
    }
    const int64_t pixels = static_cast<int64_t>(picture.side) * picture.side;
    // Bytes here are decoded samples, not file text: a 1-bit picture of side 1024 counts 128 *
    // 1024 = 131072 bytes but 1048576 items. The "text" counter below gives the rate in file
    // bytes.
    state.SetBytesProcessed(state.iterations() * RowBytes(picture.side, picture.bits) *
                            picture.side);
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["text"] =
        benchmark::Counter(static_cast<double>(fileBytes) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}

void LoadFromMemory(benchmark::State& state) {
    const Picture picture = PictureOf(state);
    const std::shared_ptr<std::vector<uint8_t>> eps =
        CachedRasterEps(picture.side, picture.bits, picture.pattern);
    // This set's Open ignores the name, so "picture.eps" need not exist anywhere.
    Codecs::KernelCodecsRedirects redirects = SingleBufferRedirects(eps);
    RunLoads(state, picture, redirects, "picture.eps", eps->size());
}

void LoadFromFile(benchmark::State& state) {
    const Picture picture = PictureOf(state);
    const std::shared_ptr<std::vector<uint8_t>> eps =
        CachedRasterEps(picture.side, picture.bits, picture.pattern);
    const std::string path = ScratchFile("load.eps");
    WriteWholeFile(path, *eps);
    Codecs::KernelCodecsRedirects redirects = FileSystemRedirects();
    RunLoads(state, picture, redirects, path, eps->size());
    // RunLoads also returns normally after an error, so the file is removed then too.
    std::remove(path.c_str());
}

// side x side pixels at 1, 8 or 24 bits, noise (0) or a gradient (1).
void Pictures(benchmark::internal::Benchmark* b) {
    // Three sides, three depths and two patterns make 18 cases. Rates are taken over wall-clock
    // time, so time spent waiting for the file counts as well.
    b->ArgsProduct({{1024, 4096, 8192}, {8, 1, 24}, {0, 1}})
        ->ArgNames({"side", "bits", "gradient"})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

BENCHMARK(LoadFromMemory)->Apply(Pictures);
BENCHMARK(LoadFromFile)->Apply(Pictures);

} // namespace
} // namespace PixmoraBench
