#pragma once

#include "host/Delegates.h"
#include "host/Export.h"
#include "host/Records.h"

namespace Pixmora::Kernel {

// The kernel's save conversion: any source of 1, 4 or 8 bits (through its palette) or 24 or 32
// bits becomes one 8-bit grey sample per pixel (ITU-R BT.601 luma, (299 R + 587 G + 114 B) / 1000
// rounded), handed out one row at a time by its index in the source's storage order. Only 8 bits
// can be asked for; with SAVE_FLAG_KEEP_COLOR in the flags the rows keep the source's colour
// instead (host/Delegates.h): R, G, B bytes (alpha dropped), grey, or 1 bit for black and white.
// The progress callback, when set, is called after each row; a value other than 1 stops the save
// with that value.
PXM_API int32_t SaveFileInit(BitmapHandle* source, BitmapHandle*& saveBitmap, int32_t bits,
                             uint32_t& flags, uint8_t*& rowBuffer, uint32_t rowsPerCall,
                             const Codecs::Interfaces::FILESAVECALLBACK& callback, void* userData,
                             SAVEFILESTRUCT*& state);
PXM_API int32_t SaveFileGetRows(BitmapHandle* source, BitmapHandle* saveBitmap, uint8_t* rowBuffer,
                                uint32_t row, uint32_t lines, uint32_t flags,
                                const Codecs::Interfaces::FILESAVECALLBACK& callback,
                                void* userData, SAVEFILESTRUCT* state);
PXM_API void SaveFileClean(BitmapHandle* source, BitmapHandle*& saveBitmap, uint32_t& flags,
                           uint8_t*& rowBuffer, SAVEFILESTRUCT*& state);

// Sets the record's three save delegates to the functions above.
PXM_API void InstallSaveConversion(Codecs::SAVEDISPATCH& record);

} // namespace Pixmora::Kernel
