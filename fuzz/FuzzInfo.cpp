// fltInfo on any bytes, plain PostScript and DOS EPS alike, with recording siblings that accept,
// reject, fail or throw as the input asks.
//
// Input: byte 0 steers the call, the rest is the file. Bits 0-1, 2-3 and 4-5 give the answers
// of the siblings "PDF", "TIF" and "WMF" (accept, reject, fail, throw); bit 6 sets the load
// option that asks for the preview; bit 7 leaves the record without load options.

#include "codec/Codec.h"
#include "delegate/Delegation.h"
#include "fuzz/FuzzSupport.h"
#include "host/FormatCodes.h"
#include "host/Records.h"
#include "host/Results.h"
#include "inspect/EpsGetInfo.h"
#include "tests/modules/FakeSiblingState.h"

#include <stdexcept>
#include <vector>

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;
using Pixmora::Fuzz::SiblingAnswer;

namespace {

bool Described(const FILEINFO& info) {
    switch (info.Format) {
    case EPS_FORMAT_RASTER:
        // The depth is the file's own word (a colorimage count may be anything); the loader
        // judges it.
        return info.Width > 0 && info.Height > 0 && info.Compression == "None";
    case EPS_FORMAT_TIFF_PREVIEW:
        return info.TotalPages == 1 && info.Width == Pixmora::Tests::FAKE_WIDTH;
    case EPS_FORMAT_EPSI_PREVIEW:
        // Read from the file's own preview lines, not from a sibling.
        return info.Width > 0 && info.Height > 0 && info.TotalPages == 1;
    case EPS_FORMAT_WMF_PREVIEW:
    case EPS_FORMAT_POSTSCRIPT:
        return info.Width == Pixmora::Tests::FAKE_WIDTH; // what the sibling wrote
    default:
        return false;
    }
}

} // namespace

int Pixmora::Fuzz::RunInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t control = data[0];
    bool anyThrows = false;
    for (int32_t filter = 0; filter < EPS_FILTER_COUNT; ++filter) {
        const auto answer = static_cast<SiblingAnswer>((control >> (2 * filter)) & 3);
        anyThrows = anyThrows || answer == SiblingAnswer::Throw;
        Pixmora::Fuzz::Steer(filter, answer);
    }

    MemoryFileSystem files;
    files.Put("input.eps", std::vector<uint8_t>(data + 1, data + size));
    Pixmora::Fuzz::CheckedRedirects redirects(files);
    KernelStream* stream = redirects.set.Open("input.eps", OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
    PIXMORA_FUZZ_CHECK(stream != nullptr);

    FILEINFO info;
    LOADFILEOPTION option;
    option.Flags = (control & 0x40) != 0 ? EPS_LOAD_USE_PREVIEW : 0;
    INFODISPATCH record(redirects.set);
    record.fd = stream;
    record.pInfo = &info;
    record.pLoadFileOption = (control & 0x80) != 0 ? nullptr : &option;

    Codec codec;
    try {
        const int32_t result = codec.fltInfo(&record);
        // Missing codecs and the siblings' own failures are rejections, never results.
        PIXMORA_FUZZ_CHECK(result == RESULT_SUCCESS || result == RESULT_NOT_RECOGNISED ||
                           result == RESULT_NO_MEMORY);
        PIXMORA_FUZZ_CHECK(result != RESULT_SUCCESS || Described(info));
    } catch (const std::runtime_error& error) {
        // Only a sibling's error passes through, and only when one was told to raise it.
        PIXMORA_FUZZ_CHECK(anyThrows && Pixmora::Fuzz::IsSiblingError(error));
    }
    // The caller's stream is still open and its set holds its own operations again.
    PIXMORA_FUZZ_CHECK(redirects.IsOpen(stream) && redirects.OpenStreams() == 1);
    PIXMORA_FUZZ_CHECK(redirects.HoldsOwnOperations());
    redirects.set.Close(stream);
    return 0;
}
