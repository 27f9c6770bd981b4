// Every redirect operation of fltInfo, failed and raised one at a time: a raster EPS read
// statement by statement, and DOS EPS files whose sections go to the recording siblings.

#include "tests/faults/FaultFixture.h"

namespace Pixmora::Tests {
namespace {

using namespace Kernel;
using namespace Kernel::Codecs;

class InfoFaultTest : public FaultFixture {
protected:
    // Runs fltInfo on `bytes` under the matrix; the caller's stream is opened before the fault
    // is armed and stays the caller's.
    void RunInfoMatrix(const std::string& name, const std::vector<uint8_t>& bytes, uint32_t flags,
                       int32_t expectedFormat, const FaultMatrix::Expected& expected) {
        MemoryFileSystem files;
        files.Put("in.eps", bytes);
        FaultMatrix matrix(
            name, [&files] { return MemoryRedirects(files); }, temporary.Path(), 1);
        matrix.RunAll(
            [&](CountingRedirects& redirects, const std::function<void()>& arm) {
                KernelStream* stream =
                    redirects.set.Open("in.eps", OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
                EXPECT_NE(stream, nullptr);
                FILEINFO info;
                LOADFILEOPTION option;
                option.Flags = flags;
                INFODISPATCH record(redirects.set);
                record.fd = stream;
                record.pInfo = &info;
                record.pLoadFileOption = &option;
                arm();
                const int32_t result = Codec().fltInfo(&record);
                if (result == RESULT_SUCCESS) {
                    EXPECT_EQ(info.Format, expectedFormat);
                }
                return result;
            },
            expected, RESULT_SUCCESS);
        Report(matrix);
    }
};

TEST_F(InfoFaultTest, EveryOperationOfARasterDescription) {
    const std::vector<uint8_t> eps = RasterEps(61, 3);
    ASSERT_LT(eps.size(), 2048u);
    RunInfoMatrix("info raster 61x3", eps, 0, EPS_FORMAT_RASTER,
                  [](const std::vector<OperationCall>& calls, size_t index) {
                      // The 30 bytes that tell the shape, then the statements read ahead in one
                      // block, which holds the whole file even when it comes half as long as
                      // asked. A failed Seek is not looked at.
                      const bool header = calls[index].operation == Operation::Read &&
                                          Ordinal(calls, index, Operation::Read) == 1;
                      return header ? RESULT_NOT_RECOGNISED : RESULT_SUCCESS;
                  });
}

// The DOS EPS path reads the header and the first bytes of the PostScript section itself;
// everything else is the sibling's, which takes a short read without complaint.
int32_t ExpectedDosResult(const std::vector<OperationCall>& calls, size_t index) {
    const size_t read = Ordinal(calls, index, Operation::Read);
    const bool own = calls[index].operation == Operation::Read && read <= 2;
    return own ? RESULT_NOT_RECOGNISED : RESULT_SUCCESS;
}

TEST_F(InfoFaultTest, EveryOperationOfADosEpsDescribedByItsPostScript) {
    RunInfoMatrix("info DOS EPS, PDF accepts", DosEps(), 0, EPS_FORMAT_POSTSCRIPT,
                  ExpectedDosResult);
}

TEST_F(InfoFaultTest, EveryOperationOfADosEpsDescribedByItsTiffPreview) {
    Sibling("PDF").Set(0, false);
    RunInfoMatrix("info DOS EPS, PDF rejects, TIF accepts", DosEps(), 0, EPS_FORMAT_TIFF_PREVIEW,
                  ExpectedDosResult);
}

TEST_F(InfoFaultTest, EveryOperationOfADosEpsDescribedByItsWmfPreview) {
    // The WMF preview is offered only when there is no TIFF preview.
    Sibling("PDF").Set(0, false);
    RunInfoMatrix("info DOS EPS without TIFF, PDF rejects, WMF accepts", DosEps(false), 0,
                  EPS_FORMAT_WMF_PREVIEW, ExpectedDosResult);
}

TEST_F(InfoFaultTest, EveryOperationOfADosEpsAskedForItsPreview) {
    // The PostScript section is not looked at: the only read of the codec's own is the header.
    RunInfoMatrix("info DOS EPS, preview asked for", DosEps(), EPS_LOAD_USE_PREVIEW,
                  EPS_FORMAT_TIFF_PREVIEW,
                  [](const std::vector<OperationCall>& calls, size_t index) {
                      const bool header = calls[index].operation == Operation::Read &&
                                          Ordinal(calls, index, Operation::Read) == 1;
                      return header ? RESULT_NOT_RECOGNISED : RESULT_SUCCESS;
                  });
}

} // namespace
} // namespace Pixmora::Tests
