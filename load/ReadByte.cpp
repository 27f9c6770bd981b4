#include "load/ReadByte.h"

#include "format/HexDecode.h"
#include "host/Redirects.h"

#include <algorithm>
#include <cstring>

namespace Pixmora::Kernel::Codecs {

namespace {

void Refill(READBYTE& reader) {
    const uint32_t got = reader.pDispatch->pRedirects->Read(
        reader.fd, reader.buffer, static_cast<int32_t>(reader.buffer_length));
    reader.filled = std::min(got, reader.buffer_length);
    reader.count = 0;
}

} // namespace

void EpsFillReadByte(READBYTE* pReader) {
    if (pReader == nullptr || pReader->buffer == nullptr || pReader->buffer_length == 0 ||
        pReader->pDispatch == nullptr || pReader->pDispatch->pRedirects == nullptr) {
        return;
    }
    Refill(*pReader);
}

void EpsReadHexBytes(READBYTE* pReader, uint8_t* pDest, int32_t n) {
    if (pReader == nullptr || pDest == nullptr || n <= 0) {
        return;
    }
    READBYTE& reader = *pReader;
    EpsHexProgress progress;
    progress.dest = pDest;
    progress.wanted = static_cast<uint32_t>(n) * 2u; // n < 2^31: no overflow
    // A reader that cannot be refilled has only what is in its buffer.
    const bool canRefill = reader.pDispatch != nullptr && reader.pDispatch->pRedirects != nullptr;
    const uint32_t length = reader.buffer != nullptr ? reader.buffer_length : 0;
    if (reader.filled > length) {
        reader.filled = length;
    }
    while (progress.digits < progress.wanted && reader.count < reader.filled) {
        reader.count += static_cast<uint32_t>(
            EpsDecodeHexText(reader.buffer + reader.count, reader.filled - reader.count, progress));
        // The buffer is refilled as soon as its last byte is taken, even by the last digit wanted.
        if (reader.count == length) {
            if (!canRefill) {
                reader.filled = 0; // taken: never again
                reader.count = 0;
                break;
            }
            Refill(reader);
        }
    }
    const uint32_t k = progress.digits;
    const uint32_t wanted = progress.wanted;
    if (k < wanted) {
        // The stream ended: the digits that never came count as absent.
        const uint32_t from = (k + 1) >> 1;
        std::memset(pDest + from, 0, static_cast<size_t>(n) - from);
    }
}

} // namespace Pixmora::Kernel::Codecs
