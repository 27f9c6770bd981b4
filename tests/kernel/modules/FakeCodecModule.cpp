// A stand-in codec for the kernel's tests. It recognises files that begin with "FAKE" and
// describes them as 3 x 2 at 8 bits (Format = the load option flags); it loads them as that
// image with the bytes after the magic (SizeMem = the nominal buffer size); it saves the
// kernel's grey rows as they come.

#include "host/Codec.h"
#include "host/KernelCodecs.h"
#include "host/KernelMethods.h"
#include "host/Records.h"
#include "host/Results.h"

#include <cstring>
#include <string>

namespace {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;

// A loadable file is thus at least 4 + 3 * 2 = 10 bytes long.
constexpr int32_t kWidth = 3;
constexpr int32_t kHeight = 2;

// Each method narrows the kernel's record with dynamic_cast, which gives null for a null record as
// well as for one of another kind, so both end in RESULT_INVALID_PARAMETER.
class FakeCodec final : public DefaultCodec {
public:
    int32_t fltInfo(KernelRecord* pDispatch) override {
        auto* record = dynamic_cast<INFODISPATCH*>(pDispatch);
        if (record == nullptr || record->pInfo == nullptr) {
            return RESULT_INVALID_PARAMETER;
        }
        char magic[4] = {};
        // A file shorter than the magic counts as not recognised, not as a read error.
        if (record->pRedirects->Read(record->fd, reinterpret_cast<uint8_t*>(magic), 4) != 4 ||
            std::memcmp(magic, "FAKE", 4) != 0) {
            return RESULT_NOT_RECOGNISED;
        }
        record->pInfo->Width = kWidth;
        record->pInfo->Height = kHeight;
        record->pInfo->BitsPerPixel = 8;
        record->pInfo->Format = static_cast<int32_t>(record->pLoadFileOption->Flags);
        return RESULT_SUCCESS;
    }

    int32_t fltLoad(KernelRecord* pDispatch) override {
        auto* record = dynamic_cast<LOADDISPATCH*>(pDispatch);
        if (record == nullptr || record->pBitmap == nullptr || !record->pszFile) {
            return RESULT_INVALID_PARAMETER;
        }
        KernelCodecsRedirects& io = *record->pRedirects;
        KernelStream* stream = io.Open(*record->pszFile, OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
        if (stream == nullptr) {
            return RESULT_FILE_OPEN;
        }
        uint8_t bytes[4 + kWidth * kHeight] = {};
        const uint32_t got = io.Read(stream, bytes, sizeof bytes);
        // Closed before the count is checked, so a short file does not leave the stream open.
        io.Close(stream);
        if (got != sizeof bytes) {
            return RESULT_FILE_READ;
        }
        int32_t result = KernelMethods::Pxm_InitBitmap(record->pBitmap, sizeof(BitmapHandle),
                                                       kWidth, kHeight, 8);
        // Stops at the first result that is not success, including a failed Pxm_InitBitmap, and
        // hands that result back.
        for (int32_t row = 0; row < kHeight && result == RESULT_SUCCESS; ++row) {
            // Row r starts at byte 4 + 3 * r, so row 1 starts at byte 7.
            result = record->pfnCallback(record->pFileInfo, record->pBitmap,
                                         bytes + 4 + row * kWidth, 3, row, 1, record->pUserData);
        }
        if (record->pFileInfo != nullptr) {
            record->pFileInfo->SizeMem = static_cast<int32_t>(record->uNominalBufSize);
        }
        return result;
    }

    // Converts through the delegates in the record, in the order Init, GetRows for each row,
    // Clean.
    int32_t fltSave(KernelRecord* pDispatch) override {
        auto* record = dynamic_cast<SAVEDISPATCH*>(pDispatch);
        if (record == nullptr || record->pBitmap == nullptr || !record->pszFile) {
            return RESULT_INVALID_PARAMETER;
        }
        BitmapHandle* saveBitmap = nullptr;
        uint8_t* row = nullptr;
        SAVEFILESTRUCT* state = nullptr;
        uint32_t flags = record->uFlags;
        int32_t result =
            record->SaveFileInit(record->pBitmap, saveBitmap, record->nBits, flags, row, 1,
                                 record->pfnCallback, record->pUserData, state);
        KernelCodecsRedirects& io = *record->pRedirects;
        KernelStream* stream = nullptr;
        // The file is created only once Init has succeeded, so a refused conversion leaves no new
        // file behind.
        if (result >= 1) {
            stream = io.Open(*record->pszFile, OPEN_MODE_CREATE, ACCESS_READ_WRITE, SHARE_WRITE);
            result = stream != nullptr ? RESULT_SUCCESS : RESULT_FILE_CREATE;
        }
        // A stream exists only if Init succeeded, so testing it first also guards the use of
        // saveBitmap. With a height of 0 the loop is skipped and the result stays success.
        for (int32_t y = 0; stream != nullptr && y < saveBitmap->Height; ++y) {
            result =
                record->SaveFileGetRows(record->pBitmap, saveBitmap, row, static_cast<uint32_t>(y),
                                        1, flags, record->pfnCallback, record->pUserData, state);
            if (result != RESULT_SUCCESS) {
                break;
            }
            // One byte per pixel, and no magic in front: fltInfo does not recognise a saved file
            // unless its pixels happen to spell it.
            io.Write(stream, row, saveBitmap->Width);
        }
        if (stream != nullptr) {
            io.Close(stream);
        }
        // Reached after a failed Init, a failed open and a stopped row alike, so it may be handed
        // empty slots.
        record->SaveFileClean(record->pBitmap, saveBitmap, flags, row, state);
        return result;
    }
};

} // namespace

PXM_MODULE_EXPORT const int PxmModuleAbiVersion = PXM_MODULE_ABI_VERSION;

PXM_MODULE_EXPORT KernelObject* PxmCreateObject(const char* typeName) {
    // The null test must come first, because the comparison reads the name as a string.
    if (typeName == nullptr || DomainConnector::GetCodecTypeName() != typeName) {
        return nullptr;
    }
    // Ownership goes to the caller; the module keeps no pointer to the object.
    return new FakeCodec;
}
