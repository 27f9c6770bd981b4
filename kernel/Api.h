#pragma once

#include "host/Bitmap.h"
#include "host/CallOptions.h"
#include "host/Delegates.h"
#include "host/Export.h"
#include "host/FileInfo.h"
#include "host/Redirects.h"
#include "host/SaveOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Thread safety and ownership, for every call below: the calls may run at once on any number of
// threads (they share only the module registry and KernelSettings, both locked), as long as no
// two of them use the same BitmapHandle or FILEINFO at the same time. The kernel keeps nothing
// the caller passes: paths and options are read during the call, the bitmap and description are
// the caller's and are filled in, and a redirect set need only outlive the call. Codec modules,
// once loaded, stay loaded for the life of the process.

namespace Pixmora::Kernel {

struct FileOptions {
    uint32_t Flags = 0;                     // LOADFILEOPTION flags
    std::optional<std::string> Codec;       // ask this codec only ("EPS", "TIF", "WMF", "PDF")
    std::optional<uint32_t> NominalBufSize; // default: KernelSettings::NominalBufferSize()
    // How this call renders, over the process-wide settings; its time limit bounds the whole
    // call (describe and load, first passes included).
    CallOptions Render;
};

// The codecs the convenience API tries, in order, when no codec is named: "EPS" first, then the
// stand-alone codecs that answer when it does not recognise a file.
PXM_API std::vector<std::string> KernelCodecOrder();

// Describes the file at `path`: the first codec that answers anything but RESULT_NOT_RECOGNISED
// gives the result, and its short name goes to *codecUsed. RESULT_FILE_OPEN when the file cannot
// be opened; RESULT_CODEC_MISSING when the codec asked for has no module.
PXM_API int32_t Pxm_FileInfo(const std::string& path, FILEINFO& info, const FileOptions& options,
                             std::string* codecUsed = nullptr);

// Describes and then loads the file into `bitmap` (allocated by the codec through the kernel's
// load callback). On success `info` holds the description.
PXM_API int32_t Pxm_LoadFile(const std::string& path, BitmapHandle& bitmap, FILEINFO& info,
                             const FileOptions& options, std::string* codecUsed = nullptr);

// Saves `bitmap` to `path` with the codec `codec` (the codecs shipped save only "EPS"),
// through the kernel's save conversion. With "EPS", `bits` 8 writes 8-bit grey samples (the
// default file); 24 or 32 writes the picture's colour, as SaveOptions::Color with 8 does (RGB
// samples; alpha is dropped). Other depths answer RESULT_BITS_PER_PIXEL. The bitmap is only read.
PXM_API int32_t Pxm_SaveFile(const std::string& path, BitmapHandle& bitmap,
                             const std::string& codec, int32_t bits,
                             const Codecs::Interfaces::FILESAVECALLBACK& progress = {},
                             void* userData = nullptr);
// The same with the EPS codec's output options (host/SaveOptions.h): colour, compression,
// resolution and a TIFF preview. Default options write exactly what the call above writes;
// options that are out of range answer RESULT_INVALID_PARAMETER.
PXM_API int32_t Pxm_SaveFile(const std::string& path, BitmapHandle& bitmap,
                             const std::string& codec, int32_t bits,
                             const Codecs::SaveOptions& options,
                             const Codecs::Interfaces::FILESAVECALLBACK& progress = {},
                             void* userData = nullptr);

// The same three through `redirects` instead of the file system: `name` is what the set opens
// (a name in a MemoryFileSystem, say, for files held in memory). The set must outlive the call.
PXM_API int32_t Pxm_FileInfo(Codecs::KernelCodecsRedirects& redirects, const std::string& name,
                             FILEINFO& info, const FileOptions& options,
                             std::string* codecUsed = nullptr);
PXM_API int32_t Pxm_LoadFile(Codecs::KernelCodecsRedirects& redirects, const std::string& name,
                             BitmapHandle& bitmap, FILEINFO& info, const FileOptions& options,
                             std::string* codecUsed = nullptr);
PXM_API int32_t Pxm_SaveFile(Codecs::KernelCodecsRedirects& redirects, const std::string& name,
                             BitmapHandle& bitmap, const std::string& codec, int32_t bits,
                             const Codecs::Interfaces::FILESAVECALLBACK& progress = {},
                             void* userData = nullptr);
PXM_API int32_t Pxm_SaveFile(Codecs::KernelCodecsRedirects& redirects, const std::string& name,
                             BitmapHandle& bitmap, const std::string& codec, int32_t bits,
                             const Codecs::SaveOptions& options,
                             const Codecs::Interfaces::FILESAVECALLBACK& progress = {},
                             void* userData = nullptr);

} // namespace Pixmora::Kernel
