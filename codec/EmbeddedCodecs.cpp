// The class-wide operations through which the codec hands a file, or a section of one, to a
// sibling codec.

#include "codec/Codec.h"
#include "codec/FilterTable.h"
#include "codec/SectionWindow.h"
#include "host/Results.h"

namespace Pixmora::Kernel::Codecs {

namespace {

bool InTable(int32_t filter) {
    return filter >= 0 && filter < EPS_FILTER_COUNT;
}

// The window takes offset and length as unsigned 32-bit values: -1 is byte 4294967295.
int64_t Unsigned32(int32_t value) {
    return static_cast<int64_t>(static_cast<uint32_t>(value));
}

} // namespace

int32_t Codec::DynamicLoadFilter(void*, int32_t filter) {
    return LoadFilterSlot(filter) != nullptr ? 1 : 0;
}

int32_t Codec::LoadEmbedded(LOADDISPATCH* pDispatch, int32_t filter) {
    if (!InTable(filter)) {
        return RESULT_INVALID_PARAMETER;
    }
    Interfaces::IKernelCodec* sibling = LoadFilterSlot(filter);
    if (sibling == nullptr) {
        return FilterTable[filter].nErrorIfMissing;
    }
    return sibling->fltLoad(pDispatch);
}

int32_t Codec::LoadEmbedded(LOADDISPATCH* pDispatch, KernelStream* fd, int32_t filter,
                            int32_t lOffset, int32_t lSize) {
    if (!InTable(filter)) {
        return RESULT_INVALID_PARAMETER;
    }
    // The window needs a redirect set to stand in.
    if (pDispatch == nullptr || pDispatch->pRedirects == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    Interfaces::IKernelCodec* sibling = LoadFilterSlot(filter);
    if (sibling == nullptr) {
        return FilterTable[filter].nErrorIfMissing;
    }
    // Restored however the sibling's call ends; an error it raises passes on to the caller.
    WindowInstallation window(*pDispatch->pRedirects, fd, Unsigned32(lOffset), Unsigned32(lSize));
    return sibling->fltLoad(pDispatch);
}

int32_t Codec::InfoEmbedded(INFODISPATCH* pDispatch, int32_t filter, int32_t lOffset,
                            int32_t lSize) {
    if (!InTable(filter)) {
        return RESULT_INVALID_PARAMETER;
    }
    if (pDispatch == nullptr || pDispatch->pRedirects == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    Interfaces::IKernelCodec* sibling = LoadFilterSlot(filter);
    if (sibling == nullptr) {
        return FilterTable[filter].nErrorIfMissing;
    }
    WindowInstallation window(*pDispatch->pRedirects, pDispatch->fd, Unsigned32(lOffset),
                              Unsigned32(lSize));
    return sibling->fltInfo(pDispatch);
}

} // namespace Pixmora::Kernel::Codecs
