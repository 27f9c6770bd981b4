// CMYK to RGB and back through LittleCMS, in process: a 4096 x 4096 picture through the cached
// transform, on 1 to all of the machine's threads (its rows shared out), and one row at a time
// as the native path converts. Two pictures: random samples (every pixel a new corner of the
// table, the worst case for the processor's caches) and a photo-like one (smooth fields with a
// little grain, so that neighbouring pixels fall in neighbouring cells and no two repeat).

#include "support/ColourTransform.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace PixmoraBench {
namespace {

using Pixmora::Kernel::Codecs::ColourTransform;

constexpr size_t kSide = 4096;

std::vector<uint8_t> Noise(size_t pixels, size_t components) {
    std::vector<uint8_t> s(pixels * components);
    uint32_t x = 12345;
    for (uint8_t& b : s) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return s;
}

std::vector<uint8_t> PhotoLike(size_t side, size_t components) {
    std::vector<uint8_t> s(side * side * components);
    uint32_t x = 1;
    for (size_t y = 0; y < side; ++y) {
        for (size_t i = 0; i < side; ++i) {
            x = x * 1103515245u + 12345u;
            const int grain = static_cast<int>((x >> 16) % 7) - 3;
            const double fx = double(i) / double(side), fy = double(y) / double(side);
            const double field[4] = {0.5 + 0.5 * std::sin(fx * 9 + fy * 3), fy,
                                     0.5 + 0.5 * std::cos(fx * fy * 20), 0.47 * fx * fy};
            uint8_t* p = s.data() + (y * side + i) * components;
            for (size_t c = 0; c < components; ++c) {
                p[c] = static_cast<uint8_t>(std::clamp(int(255 * field[c]) + grain, 0, 255));
            }
        }
    }
    return s;
}

// A whole picture through the shared transform of one direction; range(0): 0 noise, 1 the
// photo-like picture; range(1): the threads allowed.
template <ColourTransform::Direction Which> void BM_Picture(benchmark::State& state) {
    const auto transform = ColourTransform::Get(Which, {});
    const size_t in = Which == ColourTransform::Direction::CmykToRgb ? 4 : 3;
    const std::vector<uint8_t> samples =
        state.range(0) == 0 ? Noise(kSide * kSide, in) : PhotoLike(kSide, in);
    std::vector<uint8_t> out(kSide * kSide * (7 - in));
    const auto threads = static_cast<unsigned>(state.range(1));
    transform->Convert(samples.data(), out.data(), 1); // the table is built outside the timing
    for (auto _ : state) {
        transform->ConvertRows(samples.data(), kSide * in, out.data(), kSide * (7 - in), kSide,
                               kSide, threads);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(state.range(0) == 0 ? "noise" : "photo-like");
    state.counters["Mpixel/s"] = benchmark::Counter(
        double(kSide * kSide) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void ThreadCounts(benchmark::internal::Benchmark* b) {
    const long cores = std::max(1L, long(std::thread::hardware_concurrency()));
    for (long picture : {0L, 1L}) {
        for (long t : {1L, 2L, 4L, 8L, 12L, 16L}) {
            if (t <= cores) {
                b->Args({picture, t});
            }
        }
        if (cores != 1 && cores != 2 && cores != 4 && cores != 8 && cores != 12 && cores != 16) {
            b->Args({picture, cores});
        }
    }
}

BENCHMARK(BM_Picture<ColourTransform::Direction::CmykToRgb>)
    ->Name("BM_CmykToRgbPicture")
    ->Apply(ThreadCounts)
    ->ArgNames({"photo", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Picture<ColourTransform::Direction::RgbToCmyk>)
    ->Name("BM_RgbToCmykPicture")
    ->Apply(ThreadCounts)
    ->ArgNames({"photo", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CmykToRgbRowByRow(benchmark::State& state) {
    const auto transform = ColourTransform::CmykToRgb({});
    const std::vector<uint8_t> in = PhotoLike(kSide, 4);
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
