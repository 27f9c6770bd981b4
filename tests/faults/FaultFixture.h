#pragma once

// What the fault-injection tests share: a private TMPDIR that must stay empty, the recording
// fake siblings (the executable runs with PIXMORA_CODEC_PATH pointing at them), a raster EPS
// made by the codec's own writer, and a DOS EPS with every kind of section.

#include "codec/Codec.h"

#include "host/Bitmap.h"
#include "host/FormatCodes.h"
#include "host/KernelMethods.h"
#include "host/Records.h"
#include "host/Results.h"
#include "inspect/EpsGetInfo.h"
#include "kernel/SaveConversion.h"
#include "kernel/Streams.h"
#include "tests/faults/FaultMatrix.h"
#include "tests/modules/FakeSiblings.h"
#include "tests/support/DosEps.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace Pixmora::Tests {

// How many calls of `operation` the calls up to and including `index` hold.
inline size_t Ordinal(const std::vector<OperationCall>& calls, size_t index, Operation operation) {
    size_t n = 0;
    for (size_t i = 0; i <= index; ++i) {
        n += calls[i].operation == operation ? 1 : 0;
    }
    return n;
}

// One run of the fault matrix over a save of `picture` with `options` through `redirects`:
// SaveFileClean is checked to run exactly once on every way out, the raised faults included.
inline int32_t SaveCleanedOnce(CountingRedirects& redirects, const std::function<void()>& arm,
                               Kernel::BitmapHandle& picture,
                               const Kernel::Codecs::SaveOptions& options = {}) {
    Kernel::Codecs::SAVEDISPATCH record(redirects.set);
    Kernel::InstallSaveConversion(record);
    int cleans = 0;
    record.SaveFileClean = [&cleans](Kernel::BitmapHandle* source,
                                     Kernel::BitmapHandle*& saveBitmap, uint32_t& flags,
                                     uint8_t*& rowBuffer, Kernel::SAVEFILESTRUCT*& state) {
        ++cleans;
        Kernel::SaveFileClean(source, saveBitmap, flags, rowBuffer, state);
    };
    struct CleanedOnce {
        const int& cleans;
        ~CleanedOnce() { EXPECT_EQ(cleans, 1) << "SaveFileClean calls"; }
    } cleanedOnce{cleans};
    record.pszFile = "out.eps";
    record.pBitmap = &picture;
    record.nBits = 8;
    record.Options = options;
    arm();
    return Kernel::Codecs::Codec().fltSave(&record);
}

// Prints the matrix and checks that it ran and left nothing behind.
inline void ReportMatrix(const FaultMatrix& matrix, const std::string& label = {}) {
    std::cout << "[fault matrix] " << matrix.Describe() << std::endl;
    const FaultMatrix::Summary& summary = matrix.Result();
    EXPECT_GT(summary.runs, 0u) << label;
    EXPECT_EQ(summary.unclosedStreams + summary.strayCloses + summary.leftOverRedirects +
                  summary.temporaryFiles,
              0u)
        << label;
}

class FaultFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temporary.Path().empty());
        ::setenv("TMPDIR", temporary.Path().c_str(), 1);
        ASSERT_EQ(ResetRecordingSiblings().size(), 3u) << "the fake sibling modules are not built";
    }

    static SiblingState& Sibling(const char* name) { return *RecordingSibling(name); }

    // A width x height 8-bit picture whose samples run through every value.
    static void MakePicture(Kernel::BitmapHandle& bitmap, int32_t width, int32_t height) {
        ASSERT_EQ(
            Kernel::KernelMethods::Pxm_InitBitmap(&bitmap, bitmap.uStructSize, width, height, 8),
            Kernel::RESULT_SUCCESS);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                bitmap.Row(y)[x] = static_cast<uint8_t>(y * 31 + x * 7);
            }
        }
    }

    // The raster EPS the codec writes for a width x height picture.
    static std::vector<uint8_t> RasterEps(int32_t width, int32_t height) {
        Kernel::MemoryFileSystem files;
        Kernel::Codecs::KernelCodecsRedirects set = Kernel::MemoryRedirects(files);
        Kernel::BitmapHandle picture;
        MakePicture(picture, width, height);
        Kernel::Codecs::SAVEDISPATCH record(set);
        Kernel::InstallSaveConversion(record);
        record.pszFile = "picture.eps";
        record.pBitmap = &picture;
        record.nBits = 8;
        EXPECT_EQ(Kernel::Codecs::Codec().fltSave(&record), Kernel::RESULT_SUCCESS);
        return *files.Get("picture.eps");
    }

    // A DOS EPS file: the 30-byte header, then a PostScript section, a WMF and a TIFF preview
    // (the fake siblings read whatever they are given); without the TIFF preview when asked.
    static std::vector<uint8_t> DosEps(bool withTiff = true) {
        const std::string ps =
            "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 10 10\r\nshowpage\r\n";
        const std::string wmf(40, 'W');
        const std::string tiff = withTiff ? std::string("II*\0", 4) + std::string(60, 'T') : "";
        return DosEpsBuilder().PostScript(ps).Wmf(wmf).Tiff(tiff).Checksum(0).Bytes();
    }

    static void Report(const FaultMatrix& matrix) { ReportMatrix(matrix); }

    TempDir temporary;
};

} // namespace Pixmora::Tests
