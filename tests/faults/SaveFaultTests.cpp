// Every redirect operation of a save, failed and raised one at a time.

#include "tests/faults/FaultFixture.h"

namespace Pixmora::Tests {
namespace {

using namespace Kernel;
using namespace Kernel::Codecs;

class SaveFaultTest : public FaultFixture {};

// The writes whose shortness the writer notices: the one that ends a row and the last one.
// Everything else it writes goes unchecked.
int32_t ExpectedSaveResult(const std::vector<OperationCall>& calls, size_t index) {
    const OperationCall& call = calls[index];
    if (call.operation == Operation::Open) {
        return RESULT_FILE_CREATE;
    }
    size_t dataStart = 0, trailer = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].bytes == "dopic\r\n") {
            dataStart = i + 1;
        } else if (calls[i].bytes == "%%Trailer\r\n") {
            trailer = i;
        }
    }
    const bool lastWrite = call.bytes == "showpage\r\n";
    // A full line is 120 digits and CR LF; the line that ends a row is shorter.
    const bool rowEnd = index >= dataStart && index < trailer && call.count != 122;
    return lastWrite || rowEnd ? RESULT_FILE_WRITE : RESULT_SUCCESS;
}

TEST_F(SaveFaultTest, EveryOperationOfASave) {
    // 61 samples a row: a full line and a short one per row, so both kinds of data write fail.
    BitmapHandle picture;
    MakePicture(picture, 61, 3);
    MemoryFileSystem files;
    FaultMatrix matrix(
        "save 61x3", [&files] { return MemoryRedirects(files); }, temporary.Path());
    matrix.RunAll(
        [&](CountingRedirects& redirects, const std::function<void()>& arm) {
            return SaveCleanedOnce(redirects, arm, picture);
        },
        ExpectedSaveResult, RESULT_SUCCESS);
    Report(matrix);
}

} // namespace
} // namespace Pixmora::Tests
