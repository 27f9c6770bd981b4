// A fake sibling codec for the tests: it accepts what it is given (or answers what the test asks
// for) and records what it saw of the record, the redirect set and the file system.

#include "host/Codec.h"
#include "host/FileInfo.h"
#include "host/KernelCodecs.h"
#include "host/Records.h"
#include "tests/modules/FakeSiblingState.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

#ifndef PIXMORA_FAKE_SIBLING_NAME
#error "PIXMORA_FAKE_SIBLING_NAME must name the sibling"
#endif

using Pixmora::Kernel::KernelObject;
using Pixmora::Kernel::KernelRecord;
using Pixmora::Kernel::KernelStream;
using namespace Pixmora::Kernel::Codecs;
using Pixmora::Tests::SiblingCall;

namespace {

// One state for the whole module, shared by the codecs it creates and handed to the tests by
// PxmFakeSiblingState. The call list and the answers are used under its mutex; the constructor's
// settings are read with load() and without the mutex.
Pixmora::Tests::SiblingState state;

// 16 MiB, or 16777216 bytes. A larger file still has its mode and size recorded, but not its
// bytes.
constexpr int64_t FILE_BYTES_LIMIT = 16 << 20;

// The first read starts wherever the stream stands, so the caller must have it at the start. After
// the seek to 4 and a read of 4 bytes, the seek from the current position is made at offset 8 if
// the stream is that long. The stream is left at its end.
void ProbeStream(KernelCodecsRedirects& redirects, KernelStream* stream, size_t readLimit,
                 SiblingCall& call) {
    call.firstBytes.resize(readLimit);
    // The buffer is cut to the count Read returned, so a stream shorter than the limit leaves just
    // its own bytes.
    call.firstBytes.resize(
        redirects.Read(stream, call.firstBytes.data(), static_cast<int32_t>(readLimit)));
    call.seekStart = redirects.Seek(stream, 0, SEEK_FROM_START);
    call.seekFour = redirects.Seek(stream, 4, SEEK_FROM_START);
    call.bytesAtFour.resize(4);
    call.bytesAtFour.resize(redirects.Read(stream, call.bytesAtFour.data(), 4));
    call.seekCurrent = redirects.Seek(stream, 0, SEEK_FROM_CURRENT);
    call.seekEnd = redirects.Seek(stream, 0, SEEK_FROM_END);
}

// Looks at the path on disk directly, past the redirects, to record what is there while the codec
// is being called.
void ProbeFile(const std::string& path, SiblingCall& call) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return;
    }
    call.fileExists = true;
    // Keeps the permission, set-id and sticky bits and drops the file type: 0100600 becomes 0600.
    call.fileMode = static_cast<uint32_t>(st.st_mode & 07777);
    call.fileSize = static_cast<int64_t>(st.st_size);
    // A directory or pipe is not opened; a pipe could block the call.
    if (!S_ISREG(st.st_mode) || st.st_size > FILE_BYTES_LIMIT) {
        return;
    }
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        call.fileBytes.resize(static_cast<size_t>(st.st_size));
        call.fileBytes.resize(std::fread(call.fileBytes.data(), 1, call.fileBytes.size(), file));
        std::fclose(file);
    }
}

// Records the call, then answers as the test asked.
int32_t Finish(SiblingCall call) {
    // The call is stored before the throw, so a test can also see the calls that failed. The guard
    // frees the mutex on either way out.
    std::lock_guard lock(state.mutex);
    state.calls.push_back(std::move(call));
    if (state.throws) {
        throw std::runtime_error("fake sibling " PIXMORA_FAKE_SIBLING_NAME " failed");
    }
    return state.result;
}

// The lock ends with this function, so the stream is probed without holding it.
size_t ReadLimit() {
    std::lock_guard lock(state.mutex);
    return state.readLimit;
}

int32_t TotalPages() {
    std::lock_guard lock(state.mutex);
    return state.totalPages;
}

class RecordingCodec final : public DefaultCodec {
public:
    // Counted before the delay and the throw, so a construction that fails is counted too, and a
    // test can ask for a slow failure by setting both.
    RecordingCodec() {
        state.constructions.fetch_add(1);
        if (const int ms = state.constructDelayMs.load(); ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        if (state.constructThrows.load()) {
            throw std::runtime_error("fake sibling " PIXMORA_FAKE_SIBLING_NAME " not constructed");
        }
    }

    int32_t fltInfo(KernelRecord* pDispatch) override {
        SiblingCall call;
        call.sibling = PIXMORA_FAKE_SIBLING_NAME;
        call.entry = "fltInfo";
        call.recordAddress = pDispatch;
        // Null for a null record and for one of another type; then little more than the address is
        // recorded, and the call is still answered.
        auto* info = dynamic_cast<INFODISPATCH*>(pDispatch);
        if (info != nullptr) {
            call.record = true;
            call.pRedirects = info->pRedirects;
            call.fd = info->fd;
            call.pInfo = info->pInfo;
            call.stream = info->fd;
            // Rewinds the caller's stream, since ProbeStream reads before it seeks.
            call.seekFirst = info->pRedirects->Seek(info->fd, 0, SEEK_FROM_START);
            ProbeStream(*info->pRedirects, info->fd, ReadLimit(), call);
        }
        const int32_t result = Finish(std::move(call));
        // Only the answer 1 fills in the caller's info. If the test asked for a throw, Finish has
        // already left and the info is untouched.
        if (result == 1 && info != nullptr && info->pInfo != nullptr) {
            info->pInfo->Width = Pixmora::Tests::FAKE_WIDTH;
            info->pInfo->Height = Pixmora::Tests::FAKE_HEIGHT;
            info->pInfo->BitsPerPixel = 24;
            info->pInfo->SizeMem = Pixmora::Tests::FAKE_WIDTH * Pixmora::Tests::FAKE_HEIGHT * 3;
            info->pInfo->TotalPages = TotalPages();
            info->pInfo->Compression = "fake";
        }
        return result;
    }

    int32_t fltLoad(KernelRecord* pDispatch) override {
        SiblingCall call;
        call.sibling = PIXMORA_FAKE_SIBLING_NAME;
        call.entry = "fltLoad";
        call.recordAddress = pDispatch;
        if (auto* load = dynamic_cast<LOADDISPATCH*>(pDispatch)) {
            call.record = true;
            call.pRedirects = load->pRedirects;
            call.pszFile = load->pszFile;
            call.pFileInfo = load->pFileInfo;
            call.pBitmap = load->pBitmap;
            call.pUserData = load->pUserData;
            call.hasCallback = static_cast<bool>(load->pfnCallback);
            call.uNominalBufSize = load->uNominalBufSize;
            if (load->pszFile) {
                ProbeFile(*load->pszFile, call);
            }
            KernelCodecsRedirects& redirects = *load->pRedirects;
            // Open is called even without a file name, with an empty one, so the redirect sees
            // that case too. A null stream skips the probe but the call is still recorded.
            KernelStream* stream =
                redirects.Open(load->pszFile.value_or(""), OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
            call.stream = stream;
            if (stream != nullptr) {
                // Closed also when a redirect raises an error while the stream is probed: the
                // fault-injection tests count every stream.
                try {
                    ProbeStream(redirects, stream, ReadLimit(), call);
                } catch (...) {
                    redirects.Close(stream);
                    throw;
                }
                redirects.Close(stream);
            }
        }
        return Finish(std::move(call));
    }
};

} // namespace

PXM_MODULE_EXPORT const int PxmModuleAbiVersion = Pixmora::Kernel::PXM_MODULE_ABI_VERSION;

PXM_MODULE_EXPORT KernelObject* PxmCreateObject(const char* typeName) {
    if (typeName == nullptr || DomainConnector::GetCodecTypeName() != typeName) {
        return nullptr;
    }
    // The caller gets the new object, and nothing here keeps a pointer to it. An error raised by
    // the constructor passes out through this function.
    return new RecordingCodec();
}

// Points at the module's static state, so it holds only while the module stays loaded.
PXM_MODULE_EXPORT Pixmora::Tests::SiblingState* PxmFakeSiblingState() {
    return &state;
}
