// The PostScript codec's raster decoder in process, from memory: a picture's data through each
// filter to delivered rows, next to zlib's and libjpeg's own decoding of the same data.

#include "bench/BenchFiles.h"

#include "host/Results.h"
#include "siblings/pdf/raster/ImageDecoder.h"
#include "support/StreamReader.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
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

std::vector<uint8_t> Hex(const std::vector<uint8_t>& b) {
    static const char* digits = "0123456789abcdef";
    std::vector<uint8_t> t;
    t.reserve(b.size() * 2 + b.size() / 32 + 1);
    for (size_t i = 0; i < b.size(); ++i) {
        t.push_back(uint8_t(digits[b[i] >> 4]));
        t.push_back(uint8_t(digits[b[i] & 15]));
        if (i % 32 == 31) {
            t.push_back('\n');
        }
    }
    t.push_back('>');
    return t;
}

std::vector<uint8_t> Ascii85(const std::vector<uint8_t>& b) {
    std::vector<uint8_t> t;
    size_t column = 0;
    for (size_t i = 0; i < b.size(); i += 4) {
        const size_t n = std::min<size_t>(4, b.size() - i);
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) {
            v = v << 8 | (k < n ? b[i + k] : 0);
        }
        char g[5];
        for (int k = 4; k >= 0; --k) {
            g[k] = char('!' + v % 85);
            v /= 85;
        }
        for (size_t k = 0; k < n + 1; ++k) {
            t.push_back(uint8_t(g[k]));
            if (++column == 75) {
                t.push_back('\n');
                column = 0;
            }
        }
    }
    t.push_back('~');
    t.push_back('>');
    return t;
}

std::vector<uint8_t> RunLength(const std::vector<uint8_t>& b) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < b.size()) {
        size_t run = 1;
        while (i + run < b.size() && run < 128 && b[i + run] == b[i]) {
            ++run;
        }
        if (run >= 2) {
            out.push_back(uint8_t(257 - run));
            out.push_back(b[i]);
            i += run;
            continue;
        }
        size_t lit = 1;
        while (i + lit < b.size() && lit < 128 &&
               !(i + lit + 1 < b.size() && b[i + lit] == b[i + lit + 1])) {
            ++lit;
        }
        out.push_back(uint8_t(lit - 1));
        out.insert(out.end(), b.begin() + ptrdiff_t(i), b.begin() + ptrdiff_t(i + lit));
        i += lit;
    }
    out.push_back(128);
    return out;
}

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& b) {
    uLongf size = compressBound(uLong(b.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, b.data(), uLong(b.size()), 6);
    out.resize(size);
    return out;
}

std::vector<uint8_t> Jpeg(const std::vector<uint8_t>& pixels, int w, int h) {
    jpeg_compress_struct c{};
    jpeg_error_mgr e{};
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < h; ++y) {
        auto row = const_cast<JSAMPROW>(pixels.data() + size_t(y) * size_t(w) * 3);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

enum Kind { kHex, kAscii85, kRunLength, kFlate, kDct };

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
    switch (kind) {
    case kHex:
        c.plan.sources[0].filters = {FilterStep{FilterKind::AsciiHex}};
        c.data = Hex(samples);
        break;
    case kAscii85:
        c.plan.sources[0].filters = {FilterStep{FilterKind::Ascii85}};
        c.data = Ascii85(samples);
        break;
    case kRunLength:
        c.plan.sources[0].filters = {FilterStep{FilterKind::RunLength}};
        c.data = RunLength(samples);
        break;
    case kFlate:
        c.plan.sources[0].filters = {FilterStep{FilterKind::Flate}};
        c.data = Deflated(samples);
        break;
    case kDct:
        c.plan.sources[0].filters = {FilterStep{FilterKind::Dct}};
        c.data = Jpeg(samples, int(side), int(side));
        break;
    }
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
    std::vector<uint8_t> row(size_t(side) * 3);
    for (auto _ : state) {
        jpeg_decompress_struct d{};
        jpeg_error_mgr e{};
        d.err = jpeg_std_error(&e);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, c.data.data(), c.data.size());
        jpeg_read_header(&d, TRUE);
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height) {
            JSAMPROW p = row.data();
            jpeg_read_scanlines(&d, &p, 1);
            benchmark::DoNotOptimize(row.data());
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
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
