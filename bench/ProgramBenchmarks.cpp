// The PostScript codec's program reader in process, from memory: what describing a page that
// paints one image costs (the evaluator's run and the search for the end of the data), for the
// program shapes pnmtops and ImageMagick write, at three picture sizes.

#include "bench/BenchFiles.h"

#include "host/Records.h"
#include "siblings/pdf/NativeRaster.h"
#include "siblings/pdf/page/DscComments.h"
#include "support/StreamReader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace PixmoraBench {
namespace {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;
using namespace Pixmora::Kernel::Codecs::Siblings;

// pnmtops' default program (a procedure per component around readhexstring) or ImageMagick's
// level 3 one (a dictionary image on currentfile through ASCII85, here over zeros).
std::vector<uint8_t> Program(int side, bool pnmtops) {
    const std::string n = std::to_string(side);
    std::string text =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + n + " " + n + "\n%%EndComments\n";
    if (pnmtops) {
        text += "/readstring { currentfile exch readhexstring pop } bind def\n/rpicstr " + n +
                " string def /gpicstr " + n + " string def /bpicstr " + n + " string def\ngsave " +
                n + " " + n + " scale\n" + n + " " + n + " 8 [" + n + " 0 0 -" + n + " 0 " + n +
                "]\n{ rpicstr readstring } { gpicstr readstring } { bpicstr readstring }\n"
                "true 3\ncolorimage\n";
        const std::string row(static_cast<size_t>(side) * 2, 'a');
        for (int i = 0; i < 3 * side; ++i) {
            text += row + "\n";
        }
        text += "grestore showpage\n%%Trailer\n";
    } else {
        text += "gsave " + n + " " + n +
                " scale /DeviceRGB setcolorspace\n<< /ImageType 1 /Width " + n + " /Height " + n +
                " /BitsPerComponent 8 /Decode [0 1 0 1 0 1] /ImageMatrix [" + n + " 0 0 -" + n +
                " 0 " + n + "] /DataSource currentfile /ASCII85Decode filter >> image\n";
        text += std::string(static_cast<size_t>(side) * side * 3 / 4, 'z') + "~>\n";
        text += "grestore showpage\n%%Trailer\n";
    }
    return std::vector<uint8_t>(text.begin(), text.end());
}

void BM_ReadNativeImage(benchmark::State& state) {
    auto bytes = std::make_shared<std::vector<uint8_t>>(
        Program(static_cast<int>(state.range(0)), state.range(1) != 0));
    KernelCodecsRedirects redirects = SingleBufferRedirects(bytes);
    KernelStream* stream = redirects.Open("in.eps", OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
    for (auto _ : state) {
        StreamReader reader(redirects, stream);
        PostScriptFacts facts;
        NativeImage image;
        ReadPostScriptFacts(reader, facts);
        if (!ReadNativeImage(reader, facts, image)) {
            state.SkipWithError("the program was declined");
            break;
        }
        benchmark::DoNotOptimize(image.shape.width);
    }
    redirects.Close(stream);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes->size()));
}

BENCHMARK(BM_ReadNativeImage)
    ->ArgNames({"side", "pnmtops"})
    ->ArgsProduct({{64, 1024, 4096}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace PixmoraBench
