#include "kernel/Api.h"

#include "host/Records.h"
#include "host/Results.h"
#include "host/StreamGuard.h"
#include "kernel/CallScope.h"
#include "kernel/CodecOrder.h"
#include "kernel/CodecRegistry.h"
#include "kernel/FileReading.h"
#include "kernel/KernelSettings.h"
#include "kernel/LoadCallback.h"
#include "kernel/SaveConversion.h"
#include "kernel/Streams.h"

namespace Pixmora::Kernel {

namespace {

// Asks the codecs in turn to describe the file, each through `view` from its start; every
// codec starts from an empty description.
int32_t Describe(FileReading& reading, Codecs::KernelCodecsRedirects& redirects, FILEINFO& info,
                 const FileOptions& options, std::string& codecUsed) {
    // Only the codecs that can recognise the file's first bytes are loaded and asked.
    const std::vector<std::string> names = options.Codec
                                               ? std::vector<std::string>{*options.Codec}
                                               : CodecsFor(reading.FirstBytes(CODEC_MAGIC_BYTES));
    const std::unique_ptr<KernelStream> view = reading.View();
    for (const std::string& name : names) {
        Codecs::DefaultCodec* codec = LoadKernelCodec(name);
        if (codec == nullptr) {
            if (options.Codec) {
                return RESULT_CODEC_MISSING;
            }
            continue;
        }
        view->Seek(0, Codecs::SEEK_FROM_START);
        LOADFILEOPTION loadOption;
        loadOption.Flags = options.Flags;
        FILEINFO candidate;
        Codecs::INFODISPATCH record(redirects);
        record.fd = view.get();
        record.pInfo = &candidate;
        record.pLoadFileOption = &loadOption;
        const int32_t result = codec->fltInfo(&record);
        if (result != RESULT_NOT_RECOGNISED) {
            info = candidate;
            codecUsed = name;
            return result;
        }
    }
    return RESULT_NOT_RECOGNISED;
}

} // namespace

int32_t Pxm_FileInfo(const std::string& path, FILEINFO& info, const FileOptions& options,
                     std::string* codecUsed) {
    Codecs::KernelCodecsRedirects redirects = FileSystemRedirects();
    return Pxm_FileInfo(redirects, path, info, options, codecUsed);
}

int32_t Pxm_LoadFile(const std::string& path, BitmapHandle& bitmap, FILEINFO& info,
                     const FileOptions& options, std::string* codecUsed) {
    Codecs::KernelCodecsRedirects redirects = FileSystemRedirects();
    return Pxm_LoadFile(redirects, path, bitmap, info, options, codecUsed);
}

int32_t Pxm_SaveFile(const std::string& path, BitmapHandle& bitmap, const std::string& codec,
                     int32_t bits, const Codecs::Interfaces::FILESAVECALLBACK& progress,
                     void* userData) {
    Codecs::KernelCodecsRedirects redirects = FileSystemRedirects();
    return Pxm_SaveFile(redirects, path, bitmap, codec, bits, progress, userData);
}

int32_t Pxm_FileInfo(Codecs::KernelCodecsRedirects& redirects, const std::string& path,
                     FILEINFO& info, const FileOptions& options, std::string* codecUsed) {
    CallOptions describing = options.Render;
    describing.LoadFollows = false;
    const CallScope call(ForCallStartingNow(describing));
    const std::unique_ptr<FileReading> reading = FileReading::Open(redirects, path);
    if (reading == nullptr) {
        return RESULT_FILE_OPEN;
    }
    Codecs::KernelCodecsRedirects shared = reading->Redirects();
    std::string used;
    const int32_t result = Describe(*reading, shared, info, options, used);
    if (codecUsed != nullptr && !used.empty()) {
        *codecUsed = used;
    }
    return result;
}

int32_t Pxm_LoadFile(Codecs::KernelCodecsRedirects& redirects, const std::string& path,
                     BitmapHandle& bitmap, FILEINFO& info, const FileOptions& options,
                     std::string* codecUsed) {
    CallOptions loading = options.Render;
    loading.LoadFollows = true;
    const CallScope call(ForCallStartingNow(loading)); // one deadline for both steps
    // One open of the file for the description and the load: the codec's load opens the same
    // name through `shared` and reads what the description kept.
    const std::unique_ptr<FileReading> reading = FileReading::Open(redirects, path);
    if (reading == nullptr) {
        return RESULT_FILE_OPEN;
    }
    Codecs::KernelCodecsRedirects shared = reading->Redirects();
    std::string used;
    const int32_t described = Describe(*reading, shared, info, options, used);
    // The load reads the file through once more; keeping that too would only cost memory.
    reading->Keep(false);
    if (codecUsed != nullptr && !used.empty()) {
        *codecUsed = used;
    }
    if (described != RESULT_SUCCESS) {
        return described;
    }
    Codecs::DefaultCodec* codec = LoadKernelCodec(used); // cached by now
    if (codec == nullptr) {
        return RESULT_CODEC_MISSING;
    }
    Codecs::LOADDISPATCH record(shared);
    record.pszFile = path;
    record.pFileInfo = &info;
    record.pBitmap = &bitmap;
    record.pfnCallback = &StoreRowsCallback;
    record.uNominalBufSize = options.NominalBufSize.value_or(KernelSettings::NominalBufferSize());
    return codec->fltLoad(&record);
}

int32_t Pxm_SaveFile(const std::string& path, BitmapHandle& bitmap, const std::string& codec,
                     int32_t bits, const Codecs::SaveOptions& options,
                     const Codecs::Interfaces::FILESAVECALLBACK& progress, void* userData) {
    Codecs::KernelCodecsRedirects redirects = FileSystemRedirects();
    return Pxm_SaveFile(redirects, path, bitmap, codec, bits, options, progress, userData);
}

int32_t Pxm_SaveFile(Codecs::KernelCodecsRedirects& redirects, const std::string& name,
                     BitmapHandle& bitmap, const std::string& codec, int32_t bits,
                     const Codecs::Interfaces::FILESAVECALLBACK& progress, void* userData) {
    return Pxm_SaveFile(redirects, name, bitmap, codec, bits, Codecs::SaveOptions{}, progress,
                        userData);
}

int32_t Pxm_SaveFile(Codecs::KernelCodecsRedirects& callerRedirects, const std::string& path,
                     BitmapHandle& bitmap, const std::string& codec, int32_t bits,
                     const Codecs::SaveOptions& options,
                     const Codecs::Interfaces::FILESAVECALLBACK& progress, void* userData) {
    Codecs::DefaultCodec* saver = LoadKernelCodec(codec);
    if (saver == nullptr) {
        return RESULT_CODEC_MISSING;
    }
    // A stream's last buffered bytes reach the file when it is closed, and Close cannot answer:
    // remember a failed write-out here so that a truncated file is never reported as saved.
    Codecs::KernelCodecsRedirects redirects = callerRedirects;
    bool writeOutFailed = false;
    redirects.Close = [&writeOutFailed, &callerRedirects](KernelStream* stream) {
        if (stream != nullptr && !stream->Flush()) {
            writeOutFailed = true;
        }
        callerRedirects.Close(stream);
    };
    Codecs::SAVEDISPATCH record(redirects);
    InstallSaveConversion(record);
    record.pszFile = path;
    record.pBitmap = &bitmap;
    record.nBits = bits;
    record.Options = options;
    // The EPS writer takes 8-bit samples and keeps colour by option; callers ask for colour the
    // way every other library does, by depth.
    if (codec == "EPS" && (bits == 24 || bits == 32)) {
        record.nBits = 8;
        record.Options.Color = true;
    }
    record.pfnCallback = progress;
    record.pUserData = userData;
    const int32_t result = saver->fltSave(&record);
    return (result == RESULT_SUCCESS && writeOutFailed) ? RESULT_FILE_WRITE : result;
}

} // namespace Pixmora::Kernel
