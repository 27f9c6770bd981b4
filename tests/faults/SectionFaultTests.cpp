// Every redirect operation of the section loaders, failed and raised one at a time: the two
// preview loaders, whose sibling reads the EPS file through a window, and the PostScript loader,
// whose sibling reads a temporary file by its name.

#include "tests/faults/FaultFixture.h"

namespace Pixmora::Tests {
namespace {

using namespace Kernel;
using namespace Kernel::Codecs;

struct SectionCase {
    const char* id; // for the test's name
    const char* name;
    int32_t format;
    // How many of the loader's first reads are its own (the header, and the PostScript section);
    // a short one of them ends the load with RESULT_FILE_READ. Later reads are the sibling's.
    size_t ownReads;
};

const SectionCase SECTION_CASES[] = {
    {"Tiff", "TIFF preview", EPS_FORMAT_TIFF_PREVIEW, 1},
    {"Wmf", "WMF preview", EPS_FORMAT_WMF_PREVIEW, 1},
    {"PostScript", "PostScript section", EPS_FORMAT_POSTSCRIPT, 2},
};

void PrintTo(const SectionCase& loader, std::ostream* os) {
    *os << loader.name;
}

class SectionFaultTest : public FaultFixture, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(SectionFaultTest, EveryOperationOfASectionLoad) {
    const SectionCase& loader = GetParam();
    // On disk: the PostScript loader's sibling opens the temporary file by its name through the
    // caller's set, so the set must reach the file system.
    TempDir directory;
    const std::string path = directory.File("in.eps");
    directory.Write("in.eps", DosEps());

    FaultMatrix matrix(
        std::string("load ") + loader.name, [] { return FileSystemRedirects(); }, temporary.Path());
    matrix.RunAll(
        [&](CountingRedirects& redirects, const std::function<void()>& arm) {
            FILEINFO info;
            info.Format = loader.format;
            BitmapHandle bitmap;
            LOADDISPATCH record(redirects.set);
            record.pszFile = path;
            record.pFileInfo = &info;
            record.pBitmap = &bitmap;
            record.pfnCallback = [](FILEINFO*, BitmapHandle*, uint8_t*, uint32_t, int32_t, int32_t,
                                    void*) { return 1; };
            record.uNominalBufSize = 4096;
            arm();
            const int32_t result = Codec().fltLoad(&record);
            EXPECT_EQ(record.pszFile, path) << "the caller's record names the EPS file";
            return result;
        },
        [&loader](const std::vector<OperationCall>& calls, size_t index) {
            const OperationCall& call = calls[index];
            if (call.operation == Operation::Open) {
                // The EPS file; a later Open is the sibling's, which goes on without a stream.
                return Ordinal(calls, index, Operation::Open) == 1 ? RESULT_FILE_OPEN
                                                                   : RESULT_SUCCESS;
            }
            const bool own = call.operation == Operation::Read &&
                             Ordinal(calls, index, Operation::Read) <= loader.ownReads;
            return own ? RESULT_FILE_READ : RESULT_SUCCESS;
        },
        RESULT_SUCCESS);
    Report(matrix);
}

INSTANTIATE_TEST_SUITE_P(Loaders, SectionFaultTest, ::testing::ValuesIn(SECTION_CASES),
                         [](const ::testing::TestParamInfo<SectionCase>& info) {
                             return std::string(info.param.id);
                         });

} // namespace
} // namespace Pixmora::Tests
