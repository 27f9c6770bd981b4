#pragma once

#include "host/Bitmap.h"
#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Holds the kernel's save conversion from SaveFileInit on, so that SaveFileClean runs exactly
// once on every way out. Normal paths call Clean() at the point the release order asks for; the
// destructor only acts while an exception unwinds, and then a second exception from the kernel
// would end the process, so it is dropped and the first one goes on.
class SaveConversionGuard {
public:
    SaveConversionGuard(SAVEDISPATCH* pDispatch, BitmapHandle*& saveBitmap, uint32_t& flags,
                        uint8_t*& rowBuffer, SAVEFILESTRUCT*& state)
        : pDispatch_(pDispatch), saveBitmap_(saveBitmap), flags_(flags), rowBuffer_(rowBuffer),
          state_(state) {}
    SaveConversionGuard(const SaveConversionGuard&) = delete;
    SaveConversionGuard& operator=(const SaveConversionGuard&) = delete;
    ~SaveConversionGuard() {
        if (armed_) {
            try {
                Clean();
            } catch (...) {
            }
        }
    }

    // Cleans now; later calls and the destructor do nothing.
    void Clean() {
        if (!armed_) {
            return;
        }
        armed_ = false;
        pDispatch_->SaveFileClean(pDispatch_->pBitmap, saveBitmap_, flags_, rowBuffer_, state_);
    }

private:
    SAVEDISPATCH* pDispatch_;
    BitmapHandle*& saveBitmap_;
    uint32_t& flags_;
    uint8_t*& rowBuffer_;
    SAVEFILESTRUCT*& state_;
    bool armed_ = true;
};

} // namespace Pixmora::Kernel::Codecs
