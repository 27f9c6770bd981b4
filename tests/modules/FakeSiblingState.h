#pragma once

// What the recording fake sibling module (RecordingSibling.cpp) records and how a test steers
// it. The module exports `PxmFakeSiblingState`, which returns its one SiblingState; a test finds
// it with dlsym (FakeSiblings.h). Module and tests are built together by the same compiler, so
// they share these types.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Pixmora::Tests {

// One call of the sibling's fltInfo or fltLoad.
struct SiblingCall {
    std::string sibling; // "PDF", "TIF" or "WMF": the module that answered
    std::string entry;   // "fltInfo" or "fltLoad"
    bool record = false; // the record was of the type the entry point accepts
    const void* recordAddress = nullptr;

    // LOADDISPATCH fields (fltLoad).
    const void* pRedirects = nullptr;
    std::optional<std::string> pszFile;
    const void* pFileInfo = nullptr;
    const void* pBitmap = nullptr;
    const void* pUserData = nullptr;
    bool hasCallback = false;
    uint32_t uNominalBufSize = 0;
    // INFODISPATCH fields (fltInfo).
    const void* fd = nullptr;
    const void* pInfo = nullptr;

    // Through the record's redirect set. fltLoad opens pszFile (mode 3, access 1, share 1), reads,
    // seeks and closes; fltInfo seeks fd to 0 first and does not close it.
    const void* stream = nullptr;    // what Open returned (fltLoad) or fd (fltInfo)
    int64_t seekFirst = -2;          // fltInfo: Seek(0, 0) before reading
    std::vector<uint8_t> firstBytes; // up to readLimit bytes from where Open (or seekFirst) left it
    int64_t seekStart = -2;          // then Seek(0, 0)
    int64_t seekFour = -2;           // Seek(4, 0)
    std::vector<uint8_t> bytesAtFour; // 4 bytes read there
    int64_t seekCurrent = -2;         // Seek(0, 1) after those 4
    int64_t seekEnd = -2;             // Seek(0, 2)

    // The file that pszFile names, seen directly through the file system during the call.
    bool fileExists = false;
    uint32_t fileMode = 0; // permission bits
    int64_t fileSize = -1;
    std::vector<uint8_t> fileBytes; // its whole contents (files of up to 16 MiB)
};

struct SiblingState {
    std::atomic<int> constructions{0};
    // Steering of the codec object's constructor, read when it runs.
    std::atomic<int> constructDelayMs{0};
    std::atomic<bool> constructThrows{false};

    // Everything below is guarded by `mutex`.
    std::mutex mutex;
    int32_t result = 1;     // what fltInfo and fltLoad return
    bool throws = false;    // raise std::runtime_error after recording, instead of returning
    size_t readLimit = 64;  // how many bytes firstBytes may take
    int32_t totalPages = 1; // the TotalPages that an accepting fltInfo writes
    std::vector<SiblingCall> calls;

    void Set(int32_t newResult, bool newThrows) {
        std::lock_guard lock(mutex);
        result = newResult;
        throws = newThrows;
    }
    std::vector<SiblingCall> Calls() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// On result 1, fltInfo describes the section so: Width 11, Height 22, BitsPerPixel 24,
// SizeMem 726, TotalPages `totalPages`, Compression "fake".
inline constexpr int32_t FAKE_WIDTH = 11;
inline constexpr int32_t FAKE_HEIGHT = 22;

} // namespace Pixmora::Tests

#define PIXMORA_FAKE_STATE_SYMBOL "PxmFakeSiblingState"
