#include "host/KernelCodecs.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace Pixmora::Kernel {

namespace {

using CreateObjectFn = KernelObject* (*)(const char*);

struct OpenedModule {
    CreateObjectFn create = nullptr;
};

std::mutex modulesMutex;
// Modules are never closed: objects created in them live as long as the process.
std::map<std::string, OpenedModule> modules;

CreateObjectFn OpenModule(const std::string& path) {
    std::lock_guard lock(modulesMutex);
    if (auto it = modules.find(path); it != modules.end()) {
        return it->second.create;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        throw ModuleLoadError(why != nullptr ? why : ("cannot open " + path));
    }
    const auto* version = static_cast<const int*>(dlsym(handle, "PxmModuleAbiVersion"));
    auto create = reinterpret_cast<CreateObjectFn>(dlsym(handle, "PxmCreateObject"));
    if (version == nullptr || create == nullptr) {
        throw ModuleLoadError(path + " is not a Pixmora module");
    }
    if (*version != PXM_MODULE_ABI_VERSION) {
        throw ModuleLoadError(path + " was built for another kernel version");
    }
    modules.emplace(path, OpenedModule{create});
    return create;
}

} // namespace

std::unique_ptr<KernelObject> ModuleLoader::CreateObject(const std::string& path,
                                                         const std::string& typeName) {
    CreateObjectFn create = OpenModule(path);
    return std::unique_ptr<KernelObject>(create(typeName.c_str()));
}

} // namespace Pixmora::Kernel
