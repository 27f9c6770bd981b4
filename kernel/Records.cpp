// Out-of-line destructors: they anchor the virtual tables and type information of the interface
// classes in this library, so that dynamic_cast works across modules.

#include "host/Records.h"
#include "host/Bitmap.h"
#include "host/Codec.h"
#include "host/FileInfo.h"
#include "host/KernelCodecs.h"
#include "host/KernelObject.h"
#include "host/Results.h"

namespace Pixmora::Kernel {

KernelObject::~KernelObject() = default;
KernelRecord::~KernelRecord() = default;
FILEINFO::~FILEINFO() = default;
LOADFILEOPTION::~LOADFILEOPTION() = default;
// The record carries its own size from construction on; Pxm_NewBitmap hands this value to
// Pxm_InitBitmap, so code that overwrites it changes what the allocator is told.
BitmapHandle::BitmapHandle() : uStructSize(sizeof(BitmapHandle)) {}
BitmapHandle::~BitmapHandle() = default;
ModuleLoadError::~ModuleLoadError() = default;

} // namespace Pixmora::Kernel

namespace Pixmora::Kernel::Codecs {

DUMMYDISPATCH::~DUMMYDISPATCH() = default;
INFODISPATCH::~INFODISPATCH() = default;
LOADDISPATCH::~LOADDISPATCH() = default;
SAVEDISPATCH::~SAVEDISPATCH() = default;
FILTERDISPATCH::~FILTERDISPATCH() = default;

// Copies member by member, so a field added to LOADDISPATCH is carried over only once it gets a
// line here.
void LOADDISPATCH::CopyFrom(const LOADDISPATCH& other) {
    pRedirects = other.pRedirects;
    pszFile = other.pszFile;
    pFileInfo = other.pFileInfo;
    pBitmap = other.pBitmap;
    pfnCallback = other.pfnCallback;
    pUserData = other.pUserData;
    uNominalBufSize = other.uNominalBufSize;
}

Interfaces::IKernelCodec::~IKernelCodec() = default;

DefaultCodec::DefaultCodec() = default;
DefaultCodec::~DefaultCodec() = default;
// This and the two operations below ignore their record, so a null one is harmless, and answer
// RESULT_NOT_SUPPORTED; a codec built on this class need supply only the operations it offers.
int32_t DefaultCodec::fltInfo(KernelRecord*) {
    return RESULT_NOT_SUPPORTED;
}
int32_t DefaultCodec::fltLoad(KernelRecord*) {
    return RESULT_NOT_SUPPORTED;
}
int32_t DefaultCodec::fltSave(KernelRecord*) {
    return RESULT_NOT_SUPPORTED;
}

} // namespace Pixmora::Kernel::Codecs
