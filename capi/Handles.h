#pragma once

// What the C API's opaque handles hold. Only the C layer's own sources see this.

#include "pixmora/pixmora.h"

#include "host/Bitmap.h"
#include "host/CallOptions.h"
#include "host/FileInfo.h"
#include "host/SaveOptions.h"
#include "kernel/Api.h"
#include "kernel/Streams.h"

#include <memory>
#include <optional>
#include <string>

struct pxm_options {
    std::optional<std::string> codec;
    bool usePreview = false;
    // Render settings for each call made with these options; empty takes the process default.
    Pixmora::Kernel::CallOptions render;
    Pixmora::Kernel::Codecs::SaveOptions save;
};

struct pxm_picture {
    pxm_options options; // as opened, for pxm_picture_load
    // The source: a path, or a copy of the bytes held as one file of `memory`.
    std::string path;
    std::unique_ptr<Pixmora::Kernel::MemoryFileSystem> memory;
    Pixmora::Kernel::FILEINFO info;
    std::string codec;
    Pixmora::Kernel::BitmapHandle bitmap;
    bool loaded = false;
};

namespace Pixmora::CApi {

// The name a picture's bytes have in its memory file system.
inline constexpr const char* MEMORY_FILE_NAME = "input";

// The C code for a kernel result: RESULT_SUCCESS is PXM_OK, RESULT_NOT_RECOGNISED
// PXM_ERR_NOT_RECOGNISED, the negative codes themselves.
int FromKernel(int32_t result);

// The kernel's options for a describe or load call with `options` (null: the defaults).
Kernel::FileOptions ToFileOptions(const pxm_options* options);

// The resolution the call renders PostScript at.
double RenderDpiOf(const pxm_options& options);

// Runs `body`, answering PXM_ERR_NO_MEMORY for std::bad_alloc and PXM_ERR_INVALID_PARAMETER for
// any other exception, so that none crosses into C.
template <typename Body> int Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return PXM_ERR_NO_MEMORY;
    } catch (...) {
        return PXM_ERR_INVALID_PARAMETER;
    }
}

} // namespace Pixmora::CApi
