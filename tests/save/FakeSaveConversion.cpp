/*
 * Fills a save record with three delegates that play the conversion from settings held in the
 * fake. Init hands out the fake's own bitmap and row buffer, GetRows fills that buffer from
 * `sample`, and Clean empties the caller's slots. Each delegate logs its call before it can fail,
 * so refused calls are counted too. The delegates capture `this`, so the fake must outlive the
 * record's use of them.
 */
#include "FakeSaveConversion.h"

#include "host/Results.h"

#include <algorithm>

namespace PixmoraTest {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;

void FakeSaveConversion::Install(SAVEDISPATCH& record) {
    record.SaveFileInit = [this](BitmapHandle*, BitmapHandle*& saveBitmap, int32_t bits,
                                 uint32_t& flags, uint8_t*& rowBuffer, uint32_t rowsPerCall,
                                 const Interfaces::FILESAVECALLBACK& callback, void* userData,
                                 SAVEFILESTRUCT*&) -> int32_t {
        Saw("init", initCalls);
        bitsAsked = bits;
        rowsPerCallAsked = rowsPerCall;
        flagsAtInit = flags;
        userDataAtInit = userData;
        callbackPassed = static_cast<bool>(callback);
        // Added before the failure check, so a failing Init changes the caller's flags as well.
        flags |= flagsToAdd;
        if (initResult < 1) {
            return initResult;
        }
        saveBitmap_.Width = saveWidth;
        saveBitmap_.Height = saveHeight;
        saveBitmap_.BitsPerPixel = 8;
        // At least one byte, because an empty vector's data() may be null and width 0 would then
        // look like a missing row buffer.
        rowBuffer_.assign(static_cast<size_t>(std::max(saveWidth, 1)), 0);
        saveBitmap = giveNoSaveBitmap ? nullptr : &saveBitmap_;
        rowBuffer = giveNoRowBuffer ? nullptr : rowBuffer_.data();
        return initResult;
    };
    record.SaveFileGetRows = [this](BitmapHandle*, BitmapHandle* saveBitmap, uint8_t* rowBuffer,
                                    uint32_t row, uint32_t lines, uint32_t flags,
                                    const Interfaces::FILESAVECALLBACK&, void*,
                                    SAVEFILESTRUCT*) -> int32_t {
        Saw("rows " + std::to_string(row), getRowsCalls);
        rowsAsked.push_back(row);
        flagsAtGetRows = flags;
        // Accepts just the pointers Init handed out, and one row per call.
        if (saveBitmap != &saveBitmap_ || rowBuffer != rowBuffer_.data() || lines != 1) {
            return RESULT_INVALID_PARAMETER;
        }
        // Saw has already counted this call, so the first one compares as 1 and a failOnCall of 0
        // matches none.
        if (getRowsCalls == failOnCall) {
            return failResult;
        }
        for (int32_t x = 0; x < saveWidth; ++x) {
            rowBuffer[x] = sample(x, row);
        }
        return RESULT_SUCCESS;
    };
    record.SaveFileClean = [this](BitmapHandle*, BitmapHandle*& saveBitmap, uint32_t& flags,
                                  uint8_t*& rowBuffer, SAVEFILESTRUCT*& state) {
        Saw("clean", cleanCalls);
        flagsAtClean = flags;
        saveBitmap = nullptr;
        rowBuffer = nullptr;
        state = nullptr;
    };
}

} // namespace PixmoraTest
