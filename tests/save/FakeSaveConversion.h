#pragma once

#include "host/Bitmap.h"
#include "host/Records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace PixmoraTest {

// Save delegates that stand in for the kernel's save conversion: they hand out rows of a save
// bitmap of a chosen size, fail where told, and record how they were called. Events ("init",
// "rows 3", "clean") go to `log` beside the redirect set's, so that tests see the order.
class FakeSaveConversion {
public:
    explicit FakeSaveConversion(std::vector<std::string>& log) : log_(log) {}

    // What the fake does.
    int32_t saveWidth = 2;
    int32_t saveHeight = 2;
    int32_t initResult = 1;
    uint32_t flagsToAdd = 0;       // Init ors these into the flags word
    int failOnCall = 0;            // the 1-based GetRows call that fails; 0 never
    int32_t failResult = -7;       // what that call returns
    bool giveNoSaveBitmap = false; // Init succeeds but leaves the bitmap slot empty
    bool giveNoRowBuffer = false;  // Init succeeds but leaves the row buffer slot empty
    std::function<uint8_t(int32_t x, uint32_t row)> sample = [](int32_t x, uint32_t row) {
        return static_cast<uint8_t>(x * 3 + row * 7);
    };

    // What it saw: the calls of each delegate, what Init was asked and the flags word as each
    // found it.
    int initCalls = 0, getRowsCalls = 0, cleanCalls = 0;
    int32_t bitsAsked = 0;
    uint32_t rowsPerCallAsked = 0;
    uint32_t flagsAtInit = 0, flagsAtGetRows = 0, flagsAtClean = 0;
    void* userDataAtInit = nullptr;
    bool callbackPassed = false;
    std::vector<uint32_t> rowsAsked;

    void Install(Pixmora::Kernel::Codecs::SAVEDISPATCH& record);

private:
    // Logs `event` and counts the call.
    void Saw(std::string event, int& calls) {
        log_.push_back(std::move(event));
        ++calls;
    }

    std::vector<std::string>& log_;
    Pixmora::Kernel::BitmapHandle saveBitmap_;
    std::vector<uint8_t> rowBuffer_;
};

} // namespace PixmoraTest
