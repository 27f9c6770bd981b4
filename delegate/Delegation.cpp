#include "delegate/Delegation.h"

#include "delegate/FilterTable.h"
#include "delegate/SectionWindow.h"
#include "host/Results.h"

namespace Pixmora::Kernel::Codecs::Delegation {

namespace {

bool InTable(int32_t filter) {
    return filter >= 0 && filter < EPS_FILTER_COUNT;
}

// The window takes offset and length as unsigned 32-bit values: -1 is byte 4294967295.
int64_t Unsigned32(int32_t value) {
    return static_cast<int64_t>(static_cast<uint32_t>(value));
}

// Runs `call` on the sibling of slot `filter`, which sees `fd` through a window at lOffset,
// lSize; the window is restored however the sibling's call ends, and an error it raises passes
// on to the caller.
template <typename Record, typename Call>
int32_t ThroughWindow(Record* pDispatch, KernelStream* fd, int32_t filter, int32_t lOffset,
                      int32_t lSize, Call call) {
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
    WindowInstallation window(*pDispatch->pRedirects, fd, Unsigned32(lOffset), Unsigned32(lSize));
    return call(*sibling);
}

} // namespace

int32_t DynamicLoadFilter(void*, int32_t filter) {
    return LoadFilterSlot(filter) != nullptr ? 1 : 0;
}

int32_t LoadEmbedded(LOADDISPATCH* pDispatch, int32_t filter) {
    if (!InTable(filter)) {
        return RESULT_INVALID_PARAMETER;
    }
    Interfaces::IKernelCodec* sibling = LoadFilterSlot(filter);
    if (sibling == nullptr) {
        return FilterTable[filter].nErrorIfMissing;
    }
    return sibling->fltLoad(pDispatch);
}

int32_t LoadEmbedded(LOADDISPATCH* pDispatch, KernelStream* fd, int32_t filter, int32_t lOffset,
                     int32_t lSize) {
    return ThroughWindow(pDispatch, fd, filter, lOffset, lSize,
                         [pDispatch](Interfaces::IKernelCodec& s) { return s.fltLoad(pDispatch); });
}

int32_t InfoEmbedded(INFODISPATCH* pDispatch, int32_t filter, int32_t lOffset, int32_t lSize) {
    // The stream is the record's own: read before the window replaces anything.
    KernelStream* fd = pDispatch != nullptr ? pDispatch->fd : nullptr;
    return ThroughWindow(pDispatch, fd, filter, lOffset, lSize,
                         [pDispatch](Interfaces::IKernelCodec& s) { return s.fltInfo(pDispatch); });
}

int32_t SaveEmbedded(SAVEDISPATCH* pDispatch, KernelStream* fd, int32_t filter, int32_t lOffset) {
    return ThroughWindow(
        pDispatch, fd, filter, lOffset, -1, [pDispatch](Interfaces::IKernelCodec& s) {
            // Saving is the codec class's operation, not the interface's.
            auto* codec = dynamic_cast<DefaultCodec*>(&s);
            return codec != nullptr ? codec->fltSave(pDispatch) : RESULT_NOT_SUPPORTED;
        });
}

} // namespace Pixmora::Kernel::Codecs::Delegation
