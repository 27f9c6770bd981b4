#pragma once

#include "host/Bitmap.h"
#include "host/Delegates.h"
#include "host/FileInfo.h"
#include "host/KernelObject.h"
#include "host/Redirects.h"
#include "host/SaveOptions.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace Pixmora::Kernel::Codecs {

namespace Interfaces {
class IKernelCodec;
}

// The dispatch records the kernel passes to a codec's entry points. INFODISPATCH, LOADDISPATCH
// and DUMMYDISPATCH are made from a redirect set and use that set itself; CopyFrom shares the
// other record's set. A record does not own what its pointers refer to.

class PXM_API DUMMYDISPATCH : public KernelRecord {
public:
    explicit DUMMYDISPATCH(KernelCodecsRedirects& redirects) : pRedirects(&redirects) {}
    ~DUMMYDISPATCH() override;
    KernelCodecsRedirects* pRedirects;
};

class PXM_API INFODISPATCH : public KernelRecord {
public:
    explicit INFODISPATCH(KernelCodecsRedirects& redirects) : pRedirects(&redirects) {}
    ~INFODISPATCH() override;
    KernelCodecsRedirects* pRedirects;
    KernelStream* fd = nullptr;
    FILEINFO* pInfo = nullptr;
    LOADFILEOPTION* pLoadFileOption = nullptr;
};

class PXM_API LOADDISPATCH : public KernelRecord {
public:
    explicit LOADDISPATCH(KernelCodecsRedirects& redirects) : pRedirects(&redirects) {}
    ~LOADDISPATCH() override;
    LOADDISPATCH(const LOADDISPATCH&) = delete;
    LOADDISPATCH& operator=(const LOADDISPATCH&) = delete;

    void CopyFrom(const LOADDISPATCH& other);

    KernelCodecsRedirects* pRedirects;
    std::optional<std::string> pszFile;
    FILEINFO* pFileInfo = nullptr;
    BitmapHandle* pBitmap = nullptr;
    Interfaces::FILEREADCALLBACK pfnCallback;
    void* pUserData = nullptr;
    uint32_t uNominalBufSize = 0;
};

class PXM_API SAVEDISPATCH : public KernelRecord {
public:
    explicit SAVEDISPATCH(KernelCodecsRedirects& redirects) : pRedirects(&redirects) {}
    ~SAVEDISPATCH() override;
    SAVEDISPATCH(const SAVEDISPATCH&) = delete;
    SAVEDISPATCH& operator=(const SAVEDISPATCH&) = delete;

    KernelCodecsRedirects* pRedirects;
    std::optional<std::string> pszFile;
    BitmapHandle* pBitmap = nullptr;
    int32_t nBits = 0;
    uint32_t uFlags = 0;
    // The EPS codec's output options (host/SaveOptions.h); the defaults write the default file.
    SaveOptions Options;
    Interfaces::FILESAVECALLBACK pfnCallback;
    void* pUserData = nullptr;
    Interfaces::SaveFileInitDelegate SaveFileInit;
    Interfaces::SaveFileGetRowsDelegate SaveFileGetRows;
    Interfaces::SaveFileCleanDelegate SaveFileClean;
};

// One slot of a codec's table of sibling codecs. pCodec is empty until the sibling is loaded
// and then keeps it for the life of the process; it is atomic so that a loaded sibling can be
// tested without a lock.
class PXM_API FILTERDISPATCH : public KernelRecord {
public:
    FILTERDISPATCH(const char* name, int32_t errorIfMissing)
        : pszName(name), nErrorIfMissing(errorIfMissing) {}
    ~FILTERDISPATCH() override;
    FILTERDISPATCH(const FILTERDISPATCH&) = delete;
    FILTERDISPATCH& operator=(const FILTERDISPATCH&) = delete;

    const char* pszName;
    int32_t nErrorIfMissing;
    std::atomic<Interfaces::IKernelCodec*> pCodec{nullptr};
};

} // namespace Pixmora::Kernel::Codecs
