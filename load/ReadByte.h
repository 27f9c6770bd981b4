#pragma once

#include "host/KernelObject.h"
#include "host/Records.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// A window of a stream in memory, from which hexadecimal image data is decoded. The caller owns
// the buffer, the stream and the redirect set, fills the buffer once from the stream's current
// position (EpsFillReadByte) and then calls EpsReadHexBytes.
struct READBYTE {
    DUMMYDISPATCH* pDispatch = nullptr; // its redirect set's Read refills the buffer
    KernelStream* fd = nullptr;         // positioned just past the bytes in the buffer
    uint8_t* buffer = nullptr;
    uint32_t count = 0;         // index of the next byte to take
    uint32_t buffer_length = 0; // at least 1; the size of every refill
    // How many bytes of the buffer the last fill delivered. Fewer than buffer_length means the
    // stream has ended: past them there is nothing more to take.
    uint32_t filled = 0;
};

// Fills the reader's buffer with one Read of buffer_length bytes and sets count to 0.
void EpsFillReadByte(READBYTE* pReader);

// Decodes the next 2n hexadecimal digits into pDest[0 .. n-1], high nibble first. PostScript's
// white space is skipped and digits of either case have their values; any other byte c is a
// digit worth (c < 65 ? c - 48 : c - 55) mod 256 (format/HexDecode.h).
// The buffer is refilled right after its last byte is taken. When the stream ends first, the
// byte being assembled keeps its high digit and the bytes after it are 0. Nothing happens for a
// missing reader or destination or an n of 0 or less.
void EpsReadHexBytes(READBYTE* pReader, uint8_t* pDest, int32_t n);

} // namespace Pixmora::Kernel::Codecs
