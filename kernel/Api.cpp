#include "kernel/Api.h"

#include "host/Records.h"
#include "host/Results.h"
#include "host/StreamGuard.h"
#include "kernel/CodecRegistry.h"
#include "kernel/KernelSettings.h"
#include "kernel/LoadCallback.h"
#include "kernel/SaveConversion.h"
#include "kernel/Streams.h"

namespace Pixmora::Kernel {

namespace {

// Asks one codec to describe the file; the file is opened afresh for it.
int32_t DescribeWith(Codecs::DefaultCodec& codec, Codecs::KernelCodecsRedirects& redirects,
                     const std::string& path, FILEINFO& info, const FileOptions& options) {
    Codecs::StreamGuard stream(redirects, redirects.Open(path, Codecs::OPEN_MODE_OPEN,
                                                         Codecs::ACCESS_READ, Codecs::SHARE_READ));
    if (stream.Get() == nullptr) {
        return RESULT_FILE_OPEN;
    }
    LOADFILEOPTION loadOption;
    loadOption.Flags = options.Flags;
    Codecs::INFODISPATCH record(redirects);
    record.fd = stream.Get();
    record.pInfo = &info;
    record.pLoadFileOption = &loadOption;
    return codec.fltInfo(&record);
}

int32_t Describe(Codecs::KernelCodecsRedirects& redirects, const std::string& path, FILEINFO& info,
                 const FileOptions& options, std::string& codecUsed) {
    // A file that cannot be opened at all is told as such, not as one nobody recognises.
    if (Codecs::StreamGuard probe(redirects, path); !probe) {
        return RESULT_FILE_OPEN;
    }
    const std::vector<std::string> names =
        options.Codec ? std::vector<std::string>{*options.Codec} : KernelCodecOrder();
    for (const std::string& name : names) {
        Codecs::DefaultCodec* codec = LoadKernelCodec(name);
        if (codec == nullptr) {
            if (options.Codec) {
                return RESULT_CODEC_MISSING;
            }
            continue;
        }
        FILEINFO candidate; // every codec starts from an empty description
        const int32_t result = DescribeWith(*codec, redirects, path, candidate, options);
        if (result != RESULT_NOT_RECOGNISED) {
            info = candidate;
            codecUsed = name;
            return result;
        }
    }
    return RESULT_NOT_RECOGNISED;
}

} // namespace

std::vector<std::string> KernelCodecOrder() {
    return {"EPS", "TIF", "WMF", "PDF"};
}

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
    std::string used;
    const int32_t result = Describe(redirects, path, info, options, used);
    if (codecUsed != nullptr && !used.empty()) {
        *codecUsed = used;
    }
    return result;
}

int32_t Pxm_LoadFile(Codecs::KernelCodecsRedirects& redirects, const std::string& path,
                     BitmapHandle& bitmap, FILEINFO& info, const FileOptions& options,
                     std::string* codecUsed) {
    std::string used;
    const int32_t described = Describe(redirects, path, info, options, used);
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
    Codecs::LOADDISPATCH record(redirects);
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
