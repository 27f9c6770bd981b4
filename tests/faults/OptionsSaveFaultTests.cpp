// Every redirect operation of a save with writer options, failed and raised one at a time: the
// colour, RunLength and Flate layouts, and a DOS EPS file whose TIFF preview the real TIF codec
// writes through the same set (seen through a window). Any write that comes short fails the save
// with RESULT_FILE_WRITE; the conversion is cleaned once and the stream closed once every time.

#include "tests/faults/FaultFixture.h"

namespace Pixmora::Tests {
namespace {

using namespace Kernel;
using namespace Kernel::Codecs;

int32_t ExpectedResult(const std::vector<OperationCall>& calls, size_t index) {
    // Only Open and Write can refuse (Seek and Close only raise, and a raised fault comes out as
    // it is); the TIFF writer reads nothing back.
    return calls[index].operation == Operation::Open ? RESULT_FILE_CREATE : RESULT_FILE_WRITE;
}

struct Case {
    const char* name;
    SaveOptions options;
};

std::vector<Case> Cases() {
    SaveOptions colour;
    colour.Color = true;
    SaveOptions rle;
    rle.Color = true;
    rle.Compression = EpsCompression::RunLength;
    rle.Dpi = 300;
    SaveOptions flate = colour;
    flate.Compression = EpsCompression::Flate;
    SaveOptions preview = flate;
    preview.Preview = EpsPreview::Tiff;
    preview.PreviewSize = 16;
    return {{"colour hex", colour},
            {"run length", rle},
            {"flate", flate},
            {"flate with a preview", preview}};
}

TEST(OptionsSaveFaults, EveryOperationOfEachLayout) {
    TempDir temporary;
    // 401 x 230 in colour: more text than one output buffer holds in every layout, and a
    // preview that is scaled.
    BitmapHandle picture;
    ASSERT_EQ(KernelMethods::Pxm_InitBitmap(&picture, sizeof picture, 401, 230, 24),
              RESULT_SUCCESS);
    for (int32_t y = 0; y < picture.Height; ++y) {
        for (int32_t i = 0; i < 401 * 3; ++i) {
            picture.Row(y)[i] = static_cast<uint8_t>((i * 7 + y * 13) ^ (i * i * y >> 5));
        }
    }
    for (const Case& c : Cases()) {
        MemoryFileSystem files;
        FaultMatrix matrix(
            c.name, [&files] { return MemoryRedirects(files); }, temporary.Path());
        matrix.RunAll(
            [&](CountingRedirects& redirects, const std::function<void()>& arm) {
                return SaveCleanedOnce(redirects, arm, picture, c.options);
            },
            ExpectedResult, RESULT_SUCCESS);
        ReportMatrix(matrix, c.name);
    }
}

} // namespace
} // namespace Pixmora::Tests
