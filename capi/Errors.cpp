// Result names and messages, and the version.

#include "capi/Handles.h"

#include "host/Results.h"
#include "kernel/ResultNames.h"

#include <array>

namespace {

using namespace Pixmora::Kernel;

struct Code {
    int c;
    int32_t kernel;
    const char* name;
};

// Every code of pixmora.h with the kernel's code it stands for.
constexpr std::array CODES{
    Code{PXM_OK, RESULT_SUCCESS, "PXM_OK"},
    Code{PXM_ERR_NOT_RECOGNISED, RESULT_NOT_RECOGNISED, "PXM_ERR_NOT_RECOGNISED"},
    Code{PXM_ERR_NO_MEMORY, RESULT_NO_MEMORY, "PXM_ERR_NO_MEMORY"},
    Code{PXM_ERR_FILE_WRITE, RESULT_FILE_WRITE, "PXM_ERR_FILE_WRITE"},
    Code{PXM_ERR_FILE_READ, RESULT_FILE_READ, "PXM_ERR_FILE_READ"},
    Code{PXM_ERR_FORMAT, RESULT_FORMAT, "PXM_ERR_FORMAT"},
    Code{PXM_ERR_FILE_OPEN, RESULT_FILE_OPEN, "PXM_ERR_FILE_OPEN"},
    Code{PXM_ERR_INVALID_PARAMETER, RESULT_INVALID_PARAMETER, "PXM_ERR_INVALID_PARAMETER"},
    Code{PXM_ERR_FILE_CREATE, RESULT_FILE_CREATE, "PXM_ERR_FILE_CREATE"},
    Code{PXM_ERR_BITS_PER_PIXEL, RESULT_BITS_PER_PIXEL, "PXM_ERR_BITS_PER_PIXEL"},
    Code{PXM_ERR_NOT_SUPPORTED, RESULT_NOT_SUPPORTED, "PXM_ERR_NOT_SUPPORTED"},
    Code{PXM_ERR_TIMEOUT, RESULT_TIMEOUT, "PXM_ERR_TIMEOUT"},
    Code{PXM_ERR_CODEC_MISSING, RESULT_CODEC_MISSING, "PXM_ERR_CODEC_MISSING"},
    Code{PXM_ERR_RENDERER, RESULT_RENDERER, "PXM_ERR_RENDERER"},
    Code{PXM_ERR_RENDERER_DISABLED, RESULT_RENDERER_DISABLED, "PXM_ERR_RENDERER_DISABLED"},
    Code{PXM_ERR_NOT_LOADED, RESULT_INVALID_PARAMETER, "PXM_ERR_NOT_LOADED"},
};

// The negative codes are the kernel's, so that a code a codec passes through keeps its value.
constexpr bool NegativeCodesAreTheKernels() {
    for (const Code& code : CODES) {
        if (code.c < 0 && code.c > -1000 && code.c != code.kernel) {
            return false;
        }
    }
    return true;
}
static_assert(NegativeCodesAreTheKernels());

const Code* Find(int c) {
    for (const Code& code : CODES) {
        if (code.c == c) {
            return &code;
        }
    }
    return nullptr;
}

} // namespace

namespace Pixmora::CApi {

int FromKernel(int32_t result) {
    if (result == RESULT_SUCCESS) {
        return PXM_OK;
    }
    if (result == RESULT_NOT_RECOGNISED) {
        return PXM_ERR_NOT_RECOGNISED;
    }
    // A positive code other than success is nothing the kernel promises: an error all the same.
    return result < 0 ? result : PXM_ERR_INVALID_PARAMETER;
}

} // namespace Pixmora::CApi

extern "C" {

const char* pxm_error_name(int code) {
    const Code* found = Find(code);
    return found != nullptr ? found->name : "PXM_ERR_UNKNOWN";
}

const char* pxm_error_message(int code) {
    if (code == PXM_ERR_NOT_LOADED) {
        return "The picture has no pixels: load it first (pxm_picture_load).";
    }
    const Code* found = Find(code);
    return ResultDescription(found != nullptr ? found->kernel : code);
}

const char* pxm_version(void) {
    return PIXMORA_VERSION_STRING;
}

int pxm_version_number(void) {
    return PIXMORA_VERSION_MAJOR * 10000 + PIXMORA_VERSION_MINOR * 100 + PIXMORA_VERSION_PATCH;
}

} // extern "C"
