#pragma once

#include "host/Codec.h"
#include "host/FileInfo.h"
#include "host/Records.h"
#include "host/Results.h"
#include "host/StreamGuard.h"
#include "support/RecordEntry.h"
#include "support/StreamReader.h"

#include <cstdint>
#include <string>

namespace Pixmora::Kernel::Codecs::Siblings {

// A sibling codec class made of its routines. `Routines` gives
//   static int32_t Describe(StreamReader& stream, FILEINFO& info);
//       describes the open stream of an INFODISPATCH;
//   static int32_t Load(StreamReader& file, LOADDISPATCH& dispatch);
//       loads the file a LOADDISPATCH names, opened for it and closed afterwards;
// and, for a codec that writes files, static int32_t Save(SAVEDISPATCH& dispatch).
// The entry points take records of their own type only and with the fields the routine needs
// (else RESULT_INVALID_PARAMETER), answer RESULT_FILE_OPEN for a file that cannot be opened,
// and turn memory that runs out into RESULT_NO_MEMORY. Objects have no state.
template <typename Routines> class SiblingCodec final : public DefaultCodec {
public:
    int32_t fltInfo(KernelRecord* pDispatch) override {
        return RunOnRecord<INFODISPATCH>(pDispatch, [](INFODISPATCH& dispatch) {
            if (dispatch.pInfo == nullptr || dispatch.pRedirects == nullptr ||
                dispatch.fd == nullptr) {
                return RESULT_INVALID_PARAMETER;
            }
            StreamReader stream(*dispatch.pRedirects, dispatch.fd);
            return Routines::Describe(stream, *dispatch.pInfo);
        });
    }

    int32_t fltLoad(KernelRecord* pDispatch) override {
        return RunOnRecord<LOADDISPATCH>(pDispatch, [](LOADDISPATCH& dispatch) {
            if (!dispatch.pszFile || dispatch.pRedirects == nullptr ||
                dispatch.pBitmap == nullptr || !dispatch.pfnCallback) {
                return RESULT_INVALID_PARAMETER;
            }
            StreamGuard file(*dispatch.pRedirects, *dispatch.pszFile);
            if (!file) {
                return RESULT_FILE_OPEN;
            }
            StreamReader reader(*dispatch.pRedirects, file.Get());
            return Routines::Load(reader, dispatch);
        });
    }

    int32_t fltSave(KernelRecord* pDispatch) override {
        if constexpr (requires(SAVEDISPATCH & dispatch) { Routines::Save(dispatch); }) {
            return RunOnRecord<SAVEDISPATCH>(
                pDispatch, [](SAVEDISPATCH& dispatch) { return Routines::Save(dispatch); });
        } else {
            return DefaultCodec::fltSave(pDispatch);
        }
    }
};

// Fills `info` for a picture of that shape, SizeMem from its row size.
inline void DescribePicture(FILEINFO& info, int32_t format, uint32_t width, uint32_t height,
                            int32_t bits, int32_t pages, std::string compression) {
    info.Format = format;
    info.Width = static_cast<int32_t>(width);
    info.Height = static_cast<int32_t>(height);
    info.BitsPerPixel = bits;
    info.SizeMem = BitmapSizeMem(width, height, bits);
    info.TotalPages = pages;
    info.Compression = std::move(compression);
}

} // namespace Pixmora::Kernel::Codecs::Siblings
