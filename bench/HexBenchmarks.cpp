// The hexadecimal text alone: the reader's decoding of the image data and the writer's
// encoding, each next to the one-byte-at-a-time table reference it is tested against.

#include "bench/BenchFiles.h"
#include "bench/BenchPictures.h"

#include "format/HexDecode.h"
#include "format/HexEncode.h"
#include "host/Records.h"
#include "kernel/KernelSettings.h"
#include "kernel/Streams.h"
#include "load/ReadByte.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string_view>

namespace PixmoraBench {
namespace {

using namespace Pixmora::Kernel;

// The image data of a picture's raster EPS: the text after the "dopic" line.
std::shared_ptr<std::vector<uint8_t>> ImageText(int32_t side, Pattern pattern) {
    const std::shared_ptr<std::vector<uint8_t>> eps = CachedRasterEps(side, 8, pattern);
    const std::string_view text(reinterpret_cast<const char*>(eps->data()), eps->size());
    const size_t start = text.find("dopic\r\n", text.find("} def\r\n")) + 7;
    return std::make_shared<std::vector<uint8_t>>(eps->begin() + static_cast<ptrdiff_t>(start),
                                                  eps->end());
}

Pattern PatternOf(const benchmark::State& state) {
    return state.range(1) != 0 ? Pattern::Gradient : Pattern::Noise;
}

void SetPixelRate(benchmark::State& state, int64_t pixelsPerRun) {
    state.SetBytesProcessed(state.iterations() * pixelsPerRun);
}

// EpsReadHexBytes as the loader calls it: one row per call, from a memory stream refilled in
// blocks of the kernel's nominal buffer size.
void ReadHexBytes(benchmark::State& state) {
    const auto side = static_cast<int32_t>(state.range(0));
    const std::shared_ptr<std::vector<uint8_t>> text = ImageText(side, PatternOf(state));
    Codecs::KernelCodecsRedirects redirects = SingleBufferRedirects(text);
    const uint32_t bufferSize = KernelSettings::NominalBufferSize();
    std::vector<uint8_t> input(bufferSize);
    std::vector<uint8_t> row(static_cast<size_t>(side));
    for (auto _ : state) {
        KernelStream* stream =
            redirects.Open("text", Codecs::OPEN_MODE_OPEN, Codecs::ACCESS_READ, 0);
        Codecs::DUMMYDISPATCH reads(redirects);
        Codecs::READBYTE reader;
        reader.pDispatch = &reads;
        reader.fd = stream;
        reader.buffer = input.data();
        reader.buffer_length = bufferSize;
        Codecs::EpsFillReadByte(&reader);
        for (int32_t y = 0; y < side; ++y) {
            Codecs::EpsReadHexBytes(&reader, row.data(), side);
            benchmark::DoNotOptimize(row.data());
        }
        redirects.Close(stream);
    }
    SetPixelRate(state, static_cast<int64_t>(side) * side);
}

// The decoding kernels on the whole image text at once, without a reader around them.
template <size_t (*Decode)(const uint8_t*, size_t, Codecs::EpsHexProgress&)>
void DecodeText(benchmark::State& state) {
    const auto side = static_cast<int32_t>(state.range(0));
    const std::shared_ptr<std::vector<uint8_t>> text = ImageText(side, PatternOf(state));
    const int64_t pixels = static_cast<int64_t>(side) * side;
    std::vector<uint8_t> out(static_cast<size_t>(pixels));
    for (auto _ : state) {
        Codecs::EpsHexProgress progress;
        progress.dest = out.data();
        progress.wanted = static_cast<uint32_t>(pixels * 2);
        Decode(text->data(), text->size(), progress);
        benchmark::DoNotOptimize(out.data());
    }
    SetPixelRate(state, pixels);
}

// The writer's encoding: each row cut into lines of 60 samples (120 digits and CR LF).
template <void (*Encode)(const uint8_t*, size_t, char*)> void EncodeRows(benchmark::State& state) {
    const auto side = static_cast<int32_t>(state.range(0));
    const std::vector<uint8_t> rows = PictureRows(side, 8, PatternOf(state));
    char line[130];
    for (auto _ : state) {
        for (int32_t y = 0; y < side; ++y) {
            const uint8_t* row = rows.data() + static_cast<size_t>(y) * side;
            for (int32_t x = 0; x < side; x += 60) {
                const size_t count = static_cast<size_t>(std::min(60, side - x));
                Encode(row + x, count, line);
                line[2 * count] = '\r';
                line[2 * count + 1] = '\n';
                benchmark::DoNotOptimize(line);
                benchmark::ClobberMemory();
            }
        }
    }
    SetPixelRate(state, static_cast<int64_t>(side) * side);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{1024, 4096, 8192}, {0, 1}})
        ->ArgNames({"side", "gradient"})
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK(ReadHexBytes)->Apply(Sizes);
BENCHMARK_TEMPLATE(DecodeText, Codecs::EpsDecodeHexText)->Apply(Sizes);
BENCHMARK_TEMPLATE(DecodeText, Codecs::EpsDecodeHexTextScalar)->Apply(Sizes);
BENCHMARK_TEMPLATE(EncodeRows, Codecs::EpsEncodeHex)->Apply(Sizes);
BENCHMARK_TEMPLATE(EncodeRows, Codecs::EpsEncodeHexScalar)->Apply(Sizes);

} // namespace
} // namespace PixmoraBench
