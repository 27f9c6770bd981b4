#include "kernel/CodecRegistry.h"

#include "host/KernelCodecs.h"

#include <map>
#include <memory>
#include <mutex>

namespace Pixmora::Kernel {

namespace {

struct LoadedCodec {
    std::unique_ptr<KernelObject> object;
    Codecs::DefaultCodec* codec = nullptr;
};

std::mutex codecsMutex;
// By module path, so that a changed PIXMORA_CODEC_PATH finds its own modules.
std::map<std::string, LoadedCodec>& LoadedCodecs() {
    static std::map<std::string, LoadedCodec> codecs;
    return codecs;
}

} // namespace

Codecs::DefaultCodec* LoadKernelCodec(const std::string& name) {
    const auto path = Codecs::KernelCodecs::BuildCodecAssemblyName(name, true, false);
    if (!path) {
        return nullptr;
    }
    // Loading under the lock makes each codec load once however many threads ask for it.
    std::lock_guard lock(codecsMutex);
    auto& codecs = LoadedCodecs();
    if (auto it = codecs.find(*path); it != codecs.end()) {
        return it->second.codec;
    }
    std::unique_ptr<KernelObject> object;
    try {
        object = ModuleLoader::CreateObject(*path, Codecs::DomainConnector::GetCodecTypeName());
    } catch (const std::exception&) {
        return nullptr; // a missing or broken module, or a codec that failed to construct
    }
    auto* codec = dynamic_cast<Codecs::DefaultCodec*>(object.get());
    if (codec == nullptr) {
        return nullptr;
    }
    codecs.emplace(*path, LoadedCodec{std::move(object), codec});
    return codec;
}

} // namespace Pixmora::Kernel
