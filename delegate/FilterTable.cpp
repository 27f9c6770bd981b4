#include "delegate/FilterTable.h"

#include "host/KernelCodecs.h"
#include "host/Results.h"

#include <cxxabi.h>

#include <array>
#include <mutex>
#include <new>
#include <optional>
#include <string>

namespace Pixmora::Kernel::Codecs {

FILTERDISPATCH FilterTable[EPS_FILTER_COUNT] = {
    {"PDF", RESULT_PDF_CODEC_MISSING},
    {"TIF", RESULT_TIF_CODEC_MISSING},
    {"WMF", RESULT_WMF_CODEC_MISSING},
};

namespace {

// One lock per slot: loading "PDF" does not hold up a call that needs "TIF".
constinit std::array<std::mutex, EPS_FILTER_COUNT> loading;

enum class Attempt {
    Loaded,  // the slot holds a codec
    NoCodec, // the module loaded but has no codec type, or its object is not a codec
    Failed,  // no name, the module would not load, or creating the object raised an error
};

Attempt TryLoad(int32_t filter, bool inCodecDirectory) {
    FILTERDISPATCH& slot = FilterTable[filter];
    // The one place the codec catches errors: a sibling that cannot be had is a result code.
    try {
        const std::optional<std::string> path =
            KernelCodecs::BuildCodecAssemblyName(slot.pszName, inCodecDirectory, false);
        if (!path) {
            return Attempt::Failed;
        }
        // The process's one object of that module, which the kernel's registry shares.
        KernelObject* object =
            ModuleLoader::SharedObject(*path, DomainConnector::GetCodecTypeName());
        auto* codec = dynamic_cast<Interfaces::IKernelCodec*>(object);
        if (codec == nullptr) {
            return Attempt::NoCodec;
        }
        slot.pCodec.store(codec, std::memory_order_release);
        return Attempt::Loaded;
    } catch (abi::__forced_unwind&) {
        throw; // a thread being cancelled must go on unwinding
    } catch (...) {
        return Attempt::Failed;
    }
}

} // namespace

Interfaces::IKernelCodec* LoadFilterSlot(int32_t filter) {
    if (filter < 0 || filter >= EPS_FILTER_COUNT) {
        return nullptr;
    }
    FILTERDISPATCH& slot = FilterTable[filter];
    if (auto* codec = slot.pCodec.load(std::memory_order_acquire)) {
        return codec;
    }
    std::lock_guard lock(loading[filter]);
    // Another thread may have filled the slot while this one waited.
    if (auto* codec = slot.pCodec.load(std::memory_order_acquire)) {
        return codec;
    }
    if (TryLoad(filter, true) == Attempt::Failed) {
        // Then the bare file name, for the system loader's own search path.
        TryLoad(filter, false);
    }
    return slot.pCodec.load(std::memory_order_acquire);
}

} // namespace Pixmora::Kernel::Codecs
