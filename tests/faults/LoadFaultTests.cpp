// Every redirect operation of a raster load, failed and raised one at a time.

#include "kernel/LoadCallback.h"
#include "tests/faults/FaultFixture.h"

namespace Pixmora::Tests {
namespace {

using namespace Kernel;
using namespace Kernel::Codecs;

class LoadFaultTest : public FaultFixture {};

TEST_F(LoadFaultTest, EveryOperationOfARasterLoad) {
    MemoryFileSystem files;
    files.Put("in.eps", RasterEps(61, 3));
    FILEINFO described;
    {
        KernelCodecsRedirects set = MemoryRedirects(files);
        KernelStream* stream = set.Open("in.eps", OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
        ASSERT_NE(stream, nullptr);
        INFODISPATCH record(set);
        record.fd = stream;
        record.pInfo = &described;
        ASSERT_EQ(Codec().fltInfo(&record), RESULT_SUCCESS);
        set.Close(stream);
    }

    FaultMatrix matrix(
        "raster load 61x3", [&files] { return MemoryRedirects(files); }, temporary.Path());
    matrix.RunAll(
        [&](CountingRedirects& redirects, const std::function<void()>& arm) {
            FILEINFO info = described; // as the kernel's inspection left it
            BitmapHandle bitmap;
            int32_t rows = 0;
            LOADDISPATCH record(redirects.set);
            record.pszFile = "in.eps";
            record.pFileInfo = &info;
            record.pBitmap = &bitmap;
            record.pUserData = &rows;
            // A small window, so that the image data takes many refills.
            record.uNominalBufSize = 16;
            record.pfnCallback = [](FILEINFO* pInfo, BitmapHandle* pBitmap, uint8_t* buffer,
                                    uint32_t flags, int32_t row, int32_t lines, void* user) {
                ++*static_cast<int32_t*>(user);
                return StoreRowsCallback(pInfo, pBitmap, buffer, flags, row, lines, nullptr);
            };
            arm();
            const int32_t result = Codec().fltLoad(&record);
            // A failed describe or a short read changes the samples, never the rows delivered.
            if (result == RESULT_SUCCESS) {
                EXPECT_EQ(rows, 3);
                EXPECT_EQ(bitmap.Width, 61);
            }
            return result;
        },
        [](const std::vector<OperationCall>& calls, size_t index) {
            // Short reads are not detected: the loader delivers every row all the same.
            return calls[index].operation == Operation::Open ? RESULT_FILE_OPEN : RESULT_SUCCESS;
        },
        RESULT_SUCCESS);
    Report(matrix);
}

} // namespace
} // namespace Pixmora::Tests
