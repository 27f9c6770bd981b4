// The PostScript codec's raster decoder in process, from memory: a picture's data through each
// filter to delivered rows, next to zlib's and libjpeg's own decoding of the same data.

#include "bench/BenchFiles.h"
#include "tests/support/FilterData.h"
#include "tests/support/JpegData.h"

#include "host/Results.h"
#include "siblings/pdf/raster/ImageDecoder.h"
#include "support/StreamReader.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <map>
#include <span>
#include <string>

#include <jpeglib.h>

namespace PixmoraBench {
namespace {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs::Siblings::Raster;

const std::string kProgram = "%!PS\ncurrentfile image";

// Grey samples: noise, or a smooth gradient.
std::vector<uint8_t> Samples(size_t width, size_t height, size_t components, bool gradient) {
    std::vector<uint8_t> s(width * height * components);
    uint32_t x = 12345;
    for (size_t i = 0; i < s.size(); ++i) {
        if (gradient) {
            const size_t p = i / components;
            s[i] = static_cast<uint8_t>((p % width + p / width + i % components * 40) / 4);
        } else {
            x = x * 1103515245u + 12345u;
            s[i] = static_cast<uint8_t>(x >> 16);
        }
    }
    return s;
}

enum Kind { kHex, kAscii85, kRunLength, kFlate, kDct };

using Bytes = std::vector<uint8_t>;

// Each kind's filter and its data as the tests make it (indexed by Kind): hexadecimal lines of
// 32 bytes, RunLength with runs of two or more, zlib at its default level and libjpeg at
// quality 90.
struct Filter {
    FilterKind kind;
    Bytes (*encode)(const Bytes& samples, int side);
};
const Filter kFilters[] = {
    {FilterKind::AsciiHex, [](const Bytes& s, int) { return Pixmora::Tests::HexText(s, 64); }},
    {FilterKind::Ascii85, [](const Bytes& s, int) { return Pixmora::Tests::Ascii85Text(s); }},
    {FilterKind::RunLength,
     [](const Bytes& s, int) { return Pixmora::Tests::RunLengthData(s, 2); }},
    {FilterKind::Flate, [](const Bytes& s, int) { return Pixmora::Tests::Deflated(s); }},
    {FilterKind::Dct,
     [](const Bytes& s, int side) {
         return Pixmora::Tests::JpegOf(s, side, side, 3, JCS_RGB, 90);
     }},
};

struct Case {
    ImagePlan plan;
    std::shared_ptr<std::vector<uint8_t>> file; // the program, a space, the data
    std::vector<uint8_t> data;                  // the data alone
};

// Built once per kind, size and pattern.
const Case& CaseFor(Kind kind, uint32_t side, bool gradient, int rotation = 0) {
    static std::map<std::tuple<int, uint32_t, bool, int>, Case> cache;
    auto key = std::make_tuple(int(kind), side, gradient, rotation);
    if (auto it = cache.find(key); it != cache.end()) {
        return it->second;
    }
    Case c;
    c.plan.width = side;
    c.plan.height = side;
    c.plan.space = kind == kDct ? ColorSpace::Rgb : ColorSpace::Gray;
    c.plan.sources.resize(1);
    c.plan.dataOffset = kProgram.size();
    c.plan.placement.rotation = rotation;
    const std::vector<uint8_t> samples = Samples(side, side, kind == kDct ? 3 : 1, gradient);
    c.plan.sources[0].filters = {FilterStep{kFilters[kind].kind}};
    c.data = kFilters[kind].encode(samples, int(side));
    c.file = std::make_shared<std::vector<uint8_t>>(kProgram.begin(), kProgram.end());
    c.file->push_back(' ');
    c.file->insert(c.file->end(), c.data.begin(), c.data.end());
    return cache.emplace(key, std::move(c)).first->second;
}

// DecodeImage over the file in memory, each row handed to a sink that only looks at it.
void Decode(benchmark::State& state, Kind kind) {
    const auto side = uint32_t(state.range(0));
    const bool gradient = state.range(1) != 0;
    const int rotation = int(state.range(2));
    const Case& c = CaseFor(kind, side, gradient, rotation);
    Codecs::KernelCodecsRedirects redirects = SingleBufferRedirects(c.file);
    for (auto _ : state) {
        KernelStream* stream =
            redirects.Open("data", Codecs::OPEN_MODE_OPEN, Codecs::ACCESS_READ, 0);
        Codecs::StreamReader reader(redirects, stream);
        const int32_t rc = DecodeImage(c.plan, reader, uint64_t{1} << 32,
                                       [](uint32_t, std::span<const uint8_t> row) {
                                           benchmark::DoNotOptimize(row.data());
                                           return RESULT_SUCCESS;
                                       });
        redirects.Close(stream);
        if (rc != RESULT_SUCCESS) {
            state.SkipWithError("the decoding failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(side) * side);
    state.counters["data_MB"] = double(c.data.size()) / 1e6;
}

void HexImage(benchmark::State& state) {
    Decode(state, kHex);
}
void Ascii85Image(benchmark::State& state) {
    Decode(state, kAscii85);
}
void RunLengthImage(benchmark::State& state) {
    Decode(state, kRunLength);
}
void FlateImage(benchmark::State& state) {
    Decode(state, kFlate);
}
void DctImage(benchmark::State& state) {
    Decode(state, kDct);
}

// zlib's own inflation of the same data into one buffer.
void FlateZlibAlone(benchmark::State& state) {
    const auto side = uint32_t(state.range(0));
    const Case& c = CaseFor(kFlate, side, state.range(1) != 0);
    std::vector<uint8_t> out(size_t(side) * side);
    for (auto _ : state) {
        uLongf size = uLongf(out.size());
        uncompress(out.data(), &size, c.data.data(), uLong(c.data.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(side) * side);
}

// libjpeg's own decoding of the same stream from memory, a scanline at a time.
void DctLibjpegAlone(benchmark::State& state) {
    const auto side = uint32_t(state.range(0));
    const Case& c = CaseFor(kDct, side, state.range(1) != 0);
    for (auto _ : state) {
        Pixmora::Tests::LibjpegRows(
            c.data, [](std::span<const uint8_t> row) { benchmark::DoNotOptimize(row.data()); });
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(side) * side);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{2048, 4096}, {0, 1}, {0}})
        ->ArgNames({"side", "gradient", "rotation"})
        ->Unit(benchmark::kMillisecond);
}

void Turned(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{4096}, {1}, {90, 180}})
        ->ArgNames({"side", "gradient", "rotation"})
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK(HexImage)->Apply(Sizes)->Apply(Turned);
BENCHMARK(Ascii85Image)->Apply(Sizes);
BENCHMARK(RunLengthImage)->Apply(Sizes);
BENCHMARK(FlateImage)->Apply(Sizes);
BENCHMARK(FlateZlibAlone)->Apply(Sizes);
BENCHMARK(DctImage)->Apply(Sizes);
BENCHMARK(DctLibjpegAlone)->Apply(Sizes);

} // namespace
} // namespace PixmoraBench
