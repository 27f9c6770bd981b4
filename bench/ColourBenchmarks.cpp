// CMYK to RGB and back through LittleCMS, in process: a 4096 x 4096 picture through the cached
// transform (threads over its rows), and one row at a time as the native path converts.

#include "support/ColourTransform.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace PixmoraBench {
namespace {

using Pixmora::Kernel::Codecs::ColourTransform;

constexpr size_t kSide = 4096;

std::vector<uint8_t> Noise(size_t bytes) {
    std::vector<uint8_t> s(bytes);
    uint32_t x = 12345;
    for (uint8_t& b : s) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return s;
}

// A whole picture through the shared transform of one direction.
template <ColourTransform::Direction Which> void BM_Picture(benchmark::State& state) {
    const auto transform = ColourTransform::Get(Which, {});
    const size_t in = Which == ColourTransform::Direction::CmykToRgb ? 4 : 3;
    const std::vector<uint8_t> samples = Noise(kSide * kSide * in);
    std::vector<uint8_t> out(kSide * kSide * (7 - in));
    for (auto _ : state) {
        transform->ConvertRows(samples.data(), kSide * in, out.data(), kSide * (7 - in), kSide,
                               kSide);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(
        double(kSide * kSide) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Picture<ColourTransform::Direction::CmykToRgb>)
    ->Name("BM_CmykToRgbPicture")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Picture<ColourTransform::Direction::RgbToCmyk>)
    ->Name("BM_RgbToCmykPicture")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CmykToRgbRowByRow(benchmark::State& state) {
    const auto transform = ColourTransform::CmykToRgb({});
    const std::vector<uint8_t> in = Noise(kSide * 256 * 4);
    std::vector<uint8_t> out(kSide * 3);
    for (auto _ : state) {
        for (size_t y = 0; y < 256; ++y) {
            transform->Convert(in.data() + y * kSide * 4, out.data(), kSide);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(double(kSide * 256) * state.iterations() / 1e6,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CmykToRgbRowByRow)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace PixmoraBench
