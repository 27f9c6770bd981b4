// fltLoad of a raster EPS on any bytes, after fltInfo described it.
//
// Input: the file, then one byte: the nominal buffer size the load record carries (0 to 255),
// so that pairs of digits straddle many refills. The siblings reject everything, so only files
// that describe as raster EPS are loaded.

#include "codec/Codec.h"
#include "delegate/Delegation.h"
#include "fuzz/FuzzSupport.h"
#include "host/Bitmap.h"
#include "host/Delegates.h"
#include "host/FormatCodes.h"
#include "host/Records.h"
#include "host/Results.h"
#include "kernel/LoadCallback.h"

#include <vector>

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;

namespace {

// What the callback saw: rows in order, each flagged as the loader promises.
struct Rows {
    int32_t delivered = 0;
    int32_t expected = 0;
};

} // namespace

int Pixmora::Fuzz::RunInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    for (int32_t filter = 0; filter < EPS_FILTER_COUNT; ++filter) {
        Pixmora::Fuzz::Steer(filter, Pixmora::Fuzz::SiblingAnswer::Reject);
    }
    MemoryFileSystem files;
    files.Put("input.eps", std::vector<uint8_t>(data, data + size - 1));
    Pixmora::Fuzz::CheckedRedirects redirects(files);
    Codec codec;

    FILEINFO info;
    {
        KernelStream* stream =
            redirects.set.Open("input.eps", OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
        PIXMORA_FUZZ_CHECK(stream != nullptr);
        INFODISPATCH record(redirects.set);
        record.fd = stream;
        record.pInfo = &info;
        const int32_t described = codec.fltInfo(&record);
        redirects.set.Close(stream);
        if (described != RESULT_SUCCESS || info.Format != EPS_FORMAT_RASTER) {
            return 0;
        }
    }
    const FILEINFO before = info;

    BitmapHandle bitmap;
    Rows rows;
    rows.expected = info.Height;
    LOADDISPATCH record(redirects.set);
    record.pszFile = "input.eps";
    record.pFileInfo = &info;
    record.pBitmap = &bitmap;
    record.pUserData = &rows;
    record.uNominalBufSize = data[size - 1];
    record.pfnCallback = [](FILEINFO* pInfo, BitmapHandle* pBitmap, uint8_t* buffer, uint32_t flags,
                            int32_t row, int32_t lines, void* userData) {
        auto& seen = *static_cast<Rows*>(userData);
        PIXMORA_FUZZ_CHECK(row == seen.delivered && lines == 1);
        uint32_t want = Interfaces::ROW_FLAG_ROWS;
        if (row == 0) {
            want |= Interfaces::ROW_FLAG_FIRST;
        }
        if (row == seen.expected - 1) {
            want |= Interfaces::ROW_FLAG_LAST;
        }
        PIXMORA_FUZZ_CHECK(flags == want);
        ++seen.delivered;
        // The kernel's own callback stores the row: a row buffer shorter than the bitmap's rows
        // would show here.
        const int32_t stored =
            StoreRowsCallback(pInfo, pBitmap, buffer, flags, row, lines, nullptr);
        PIXMORA_FUZZ_CHECK(stored == RESULT_SUCCESS);
        return stored;
    };

    const int32_t result = codec.fltLoad(&record);
    PIXMORA_FUZZ_CHECK(result == RESULT_SUCCESS || result == RESULT_FORMAT ||
                       result == RESULT_NO_MEMORY);
    if (result == RESULT_SUCCESS) {
        // Every row of the description, into a bitmap of its size.
        PIXMORA_FUZZ_CHECK(rows.delivered == info.Height);
        PIXMORA_FUZZ_CHECK(bitmap.Width == info.Width && bitmap.Height == info.Height);
    } else {
        PIXMORA_FUZZ_CHECK(rows.delivered == 0);
    }
    // Describing the same bytes again gave the same description.
    PIXMORA_FUZZ_CHECK(info.Width == before.Width && info.Height == before.Height &&
                       info.BitsPerPixel == before.BitsPerPixel && info.Format == before.Format);
    PIXMORA_FUZZ_CHECK(redirects.OpenStreams() == 0 && redirects.HoldsOwnOperations());
    return 0;
}
