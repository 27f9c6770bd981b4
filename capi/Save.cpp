// Saving pictures as EPS, to a path or into memory.

#include "capi/Handles.h"

#include "host/Results.h"

#include <cstdlib>
#include <cstring>

namespace {

using namespace Pixmora::Kernel;
using Pixmora::CApi::FromKernel;
using Pixmora::CApi::Guarded;

// The EPS writer reads 8-bit samples and keeps colour by option.
constexpr int32_t SAVE_BITS = 8;

int Check(const pxm_picture* picture) {
    if (picture == nullptr) {
        return PXM_ERR_INVALID_PARAMETER;
    }
    return picture->loaded ? PXM_OK : PXM_ERR_NOT_LOADED;
}

Codecs::SaveOptions SaveOptionsOf(const pxm_options* options) {
    return options != nullptr ? options->save : Codecs::SaveOptions{};
}

} // namespace

extern "C" {

int pxm_save_file(const pxm_picture* picture, const char* path, const pxm_options* options) {
    if (const int checked = Check(picture); checked != PXM_OK || path == nullptr) {
        return checked != PXM_OK ? checked : PXM_ERR_INVALID_PARAMETER;
    }
    return Guarded([&] {
        // The kernel's save reads the bitmap and never changes it.
        auto& bitmap = const_cast<BitmapHandle&>(picture->bitmap);
        return FromKernel(Pxm_SaveFile(path, bitmap, "EPS", SAVE_BITS, SaveOptionsOf(options)));
    });
}

int pxm_save_memory(const pxm_picture* picture, const pxm_options* options, void** data,
                    size_t* size) {
    if (const int checked = Check(picture);
        checked != PXM_OK || data == nullptr || size == nullptr) {
        return checked != PXM_OK ? checked : PXM_ERR_INVALID_PARAMETER;
    }
    *data = nullptr;
    *size = 0;
    return Guarded([&] {
        constexpr const char* name = "output";
        MemoryFileSystem files;
        Codecs::KernelCodecsRedirects redirects = MemoryRedirects(files);
        auto& bitmap = const_cast<BitmapHandle&>(picture->bitmap);
        const int result = FromKernel(
            Pxm_SaveFile(redirects, name, bitmap, "EPS", SAVE_BITS, SaveOptionsOf(options)));
        if (result != PXM_OK) {
            return result;
        }
        const auto bytes = files.Get(name);
        if (bytes == nullptr) {
            return PXM_ERR_FILE_WRITE;
        }
        // malloc, so that C callers may also free it with free(); never 0 bytes, so that a
        // successful call gives a pointer.
        void* copy = std::malloc(bytes->empty() ? 1 : bytes->size());
        if (copy == nullptr) {
            return PXM_ERR_NO_MEMORY;
        }
        if (!bytes->empty()) {
            std::memcpy(copy, bytes->data(), bytes->size());
        }
        *data = copy;
        *size = bytes->size();
        return PXM_OK;
    });
}

void pxm_free(void* data) {
    std::free(data);
}

} // extern "C"
