#include "kernel/CodecRegistry.h"

#include "host/KernelCodecs.h"

#include <exception>

namespace Pixmora::Kernel {

Codecs::DefaultCodec* LoadKernelCodec(const std::string& name) {
    // By module path, so that a changed PIXMORA_CODEC_PATH finds its own modules.
    const auto path = Codecs::KernelCodecs::BuildCodecAssemblyName(name, true, false);
    if (!path) {
        return nullptr;
    }
    try {
        // The process's one object of that module, which the EPS codec's sibling table shares.
        return dynamic_cast<Codecs::DefaultCodec*>(
            ModuleLoader::SharedObject(*path, Codecs::DomainConnector::GetCodecTypeName()));
    } catch (const std::exception&) {
        return nullptr; // a missing or broken module, or a codec that failed to construct
    }
}

} // namespace Pixmora::Kernel
