#pragma once

#include "host/Export.h"
#include "host/KernelObject.h"

#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace Pixmora::Kernel::Codecs {

class PXM_API KernelCodecs {
public:
    // The module file of the codec with the short name `name` ("EPS", "TIF", ...):
    // "Pixmora.Codecs.Eps.so". With inCodecDirectory, its full path in the codec directory (the
    // one the application set, KernelSettings::SetCodecDirectory, else PIXMORA_CODEC_PATH when
    // set, else pixmora/codecs beside the kernel library when it exists, else the directory the
    // build put the modules in); without, the bare file name for the system loader's own search.
    // Nothing when the name is empty or holds anything but letters and digits. `reserved` is
    // ignored.
    static std::optional<std::string> BuildCodecAssemblyName(const std::string& name,
                                                             bool inCodecDirectory, bool reserved);
    // How many names BuildCodecAssemblyName has built in this process (a diagnostic).
    static unsigned long AssemblyNamesBuilt();
};

class PXM_API DomainConnector {
public:
    // The class name every codec module answers: "Pixmora.Kernel.Codecs.Codec".
    static std::string GetCodecTypeName();
};

} // namespace Pixmora::Kernel::Codecs

namespace Pixmora::Kernel {

// The version a module must export as PxmModuleAbiVersion to be loaded.
inline constexpr int PXM_MODULE_ABI_VERSION = 3;

class PXM_API ModuleLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ~ModuleLoadError() override;
};

// Loads code modules and creates objects in them. A module exports
//   extern "C" KernelObject* PxmCreateObject(const char* typeName);
//   extern "C" const int PxmModuleAbiVersion;
// It is opened RTLD_NOW | RTLD_LOCAL once per path and never closed.
class PXM_API ModuleLoader {
public:
    // A new object of type `typeName` from the module at `path` (a path with a slash, or a bare
    // name for the system loader's search path); null when the module has no such type. Throws
    // ModuleLoadError when the module cannot be opened, lacks the entry points or has another ABI
    // version; an exception from the object's constructor passes through.
    static std::unique_ptr<KernelObject> CreateObject(const std::string& path,
                                                      const std::string& typeName);
    // The one object of type `typeName` of the module at `path` in this process: created as
    // CreateObject creates it on the first call that succeeds, then the same object for every
    // caller (the kernel's codec registry and the EPS codec's sibling table alike), never
    // destroyed. Null when the module has no such type; ModuleLoadError as CreateObject, and an
    // error from the constructor passes through; neither is remembered, so the next call tries
    // again. Thread-safe: one object is created however many threads ask at once.
    static KernelObject* SharedObject(const std::string& path, const std::string& typeName);
};

} // namespace Pixmora::Kernel

// Declares a module's two entry points with default visibility.
#define PXM_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace Pixmora::Kernel::Codecs {

// What a codec module's PxmCreateObject answers: a new `CodecClass` for the codec type name,
// null for any other name or when the memory cannot be had.
template <typename CodecClass> KernelObject* CreateCodecObject(const char* typeName) {
    if (typeName == nullptr || DomainConnector::GetCodecTypeName() != typeName) {
        return nullptr;
    }
    return new (std::nothrow) CodecClass();
}

} // namespace Pixmora::Kernel::Codecs

// Defines the two entry points of a module whose one type is the codec class `CodecClass`.
#define PXM_CODEC_MODULE(CodecClass)                                                               \
    PXM_MODULE_EXPORT const int PxmModuleAbiVersion = ::Pixmora::Kernel::PXM_MODULE_ABI_VERSION;   \
    PXM_MODULE_EXPORT ::Pixmora::Kernel::KernelObject* PxmCreateObject(const char* typeName) {     \
        return ::Pixmora::Kernel::Codecs::CreateCodecObject<CodecClass>(typeName);                 \
    }
