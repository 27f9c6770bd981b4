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

void BM_CmykToRgbPicture(benchmark::State& state) {
    const auto transform = ColourTransform::CmykToRgb({});
    const std::vector<uint8_t> in = Noise(kSide * kSide * 4);
    std::vector<uint8_t> out(kSide * kSide * 3);
    for (auto _ : state) {
        transform->ConvertRows(in.data(), kSide * 4, out.data(), kSide * 3, kSide, kSide);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(
        double(kSide * kSide) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CmykToRgbPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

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

void BM_RgbToCmykPicture(benchmark::State& state) {
    const auto transform = ColourTransform::RgbToCmyk({});
    const std::vector<uint8_t> in = Noise(kSide * kSide * 3);
    std::vector<uint8_t> out(kSide * kSide * 4);
    for (auto _ : state) {
        transform->ConvertRows(in.data(), kSide * 3, out.data(), kSide * 4, kSide, kSide);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(
        double(kSide * kSide) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RgbToCmykPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace PixmoraBench
