#pragma once

#include "host/Bitmap.h"
#include "host/FileInfo.h"

#include <cstdint>
#include <functional>

namespace Pixmora::Kernel {
// The kernel's private state of one save conversion.
struct SAVEFILESTRUCT;
} // namespace Pixmora::Kernel

namespace Pixmora::Kernel::Codecs::Interfaces {

// Flags of FILEREADCALLBACK.
inline constexpr uint32_t ROW_FLAG_ROWS = 3;  // every call: the buffer holds whole rows
inline constexpr uint32_t ROW_FLAG_FIRST = 4; // the first row of the image
inline constexpr uint32_t ROW_FLAG_LAST = 8;  // the last row of the image

// The flags of a call that hands the one row `row` of an image of `rows` rows.
inline constexpr uint32_t RowFlagsOf(int64_t row, int64_t rows) {
    return ROW_FLAG_ROWS | (row == 0 ? ROW_FLAG_FIRST : 0u) |
           (row + 1 == rows ? ROW_FLAG_LAST : 0u);
}

// A codec hands decoded rows to the kernel through this: (info, bitmap, row buffer, flags, row
// index counted from the first delivered row, number of rows, user data). 1 goes on; anything
// else stops the load and becomes its result.
using FILEREADCALLBACK =
    std::function<int32_t(FILEINFO* info, BitmapHandle* bitmap, uint8_t* buffer, uint32_t flags,
                          int32_t row, int32_t lines, void* userData)>;

// An application's progress callback during a save: (bitmap, rows done, rows in all, user
// data). 1 goes on; anything else stops the save with that value.
using FILESAVECALLBACK =
    std::function<int32_t(const BitmapHandle* bitmap, int32_t done, int32_t total, void* userData)>;

// A flag of SaveFileInit's flags word: keep the source's colour. The rows then hold 24-bit R, G, B
// for 24 and 32 bits and colour palettes, 1 bit (packed, first pixel in the high bit, 1 white)
// for black-and-white palettes of 1-bit sources, and 8-bit grey for other grey palettes; the
// save bitmap's BitsPerPixel tells which. 8 bits must still be asked for.
inline constexpr uint32_t SAVE_FLAG_KEEP_COLOR = 0x1000u;

// The kernel's save conversion. Init: (source, save bitmap slot, bits wanted, flags, row buffer
// slot, rows per call, callback, user data, state slot) -> 1 or more on success.
using SaveFileInitDelegate = std::function<int32_t(
    BitmapHandle* source, BitmapHandle*& saveBitmap, int32_t bits, uint32_t& flags,
    uint8_t*& rowBuffer, uint32_t rowsPerCall, const FILESAVECALLBACK& callback, void* userData,
    SAVEFILESTRUCT*& state)>;
// (source, save bitmap, row buffer, row index in storage order, rows, flags, callback, user
// data, state) -> 1 when the row buffer holds the row.
using SaveFileGetRowsDelegate =
    std::function<int32_t(BitmapHandle* source, BitmapHandle* saveBitmap, uint8_t* rowBuffer,
                          uint32_t row, uint32_t lines, uint32_t flags,
                          const FILESAVECALLBACK& callback, void* userData, SAVEFILESTRUCT* state)>;
// Releases what Init provided and empties the slots.
using SaveFileCleanDelegate =
    std::function<void(BitmapHandle* source, BitmapHandle*& saveBitmap, uint32_t& flags,
                       uint8_t*& rowBuffer, SAVEFILESTRUCT*& state)>;

} // namespace Pixmora::Kernel::Codecs::Interfaces
