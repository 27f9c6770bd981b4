#include "host/KernelCodecs.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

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

// Storage that is never destroyed. Shared objects must outlive every call that may still come,
// even during exit, and their modules are never closed; destroying them after their module's
// own statics were finalised would run code on dead state.
template <typename T> union Forever {
    constexpr Forever() : value() {}
    ~Forever() {}
    T value;
};

struct SharedEntry {
    std::mutex creating;
    std::unique_ptr<KernelObject> object;
};

struct SharedObjects {
    std::mutex mutex;
    // By module path and type name.
    std::map<std::pair<std::string, std::string>, std::unique_ptr<SharedEntry>> objects;
};

Forever<SharedObjects> sharedObjects;

} // namespace

std::unique_ptr<KernelObject> ModuleLoader::CreateObject(const std::string& path,
                                                         const std::string& typeName) {
    CreateObjectFn create = OpenModule(path);
    return std::unique_ptr<KernelObject>(create(typeName.c_str()));
}

KernelObject* ModuleLoader::SharedObject(const std::string& path, const std::string& typeName) {
    SharedEntry* entry = nullptr;
    {
        std::lock_guard lock(sharedObjects.value.mutex);
        auto& slot = sharedObjects.value.objects[std::make_pair(path, typeName)];
        if (slot == nullptr) {
            slot = std::make_unique<SharedEntry>();
        }
        entry = slot.get();
    }
    // Created under the entry's own lock: one object however many threads ask at once, and a
    // slow constructor holds up only those who want the same object.
    std::lock_guard lock(entry->creating);
    if (entry->object == nullptr) {
        entry->object = CreateObject(path, typeName);
    }
    return entry->object.get();
}

} // namespace Pixmora::Kernel
