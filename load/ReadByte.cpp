#include "load/ReadByte.h"

#include "host/Redirects.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Pixmora::Kernel::Codecs {

namespace {

constexpr int16_t SKIP = -1;

// The value of each byte as a digit, or SKIP for blank, CR and LF.
constexpr std::array<int16_t, 256> MakeDigitTable() {
    std::array<int16_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[c] = static_cast<int16_t>((c < 65 ? c - 48 : c - 55) & 0xFF);
    }
    table[' '] = SKIP;
    table['\r'] = SKIP;
    table['\n'] = SKIP;
    return table;
}

constexpr std::array<int16_t, 256> DIGITS = MakeDigitTable();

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
    const uint32_t wanted = static_cast<uint32_t>(n) * 2u; // n < 2^31: no overflow
    uint32_t k = 0;
    // A reader that cannot be refilled has only what is in its buffer.
    const bool canRefill = reader.pDispatch != nullptr && reader.pDispatch->pRedirects != nullptr;
    const uint32_t length = reader.buffer != nullptr ? reader.buffer_length : 0;
    if (reader.filled > length) {
        reader.filled = length;
    }
    while (k < wanted && reader.count < reader.filled) {
        const int16_t value = DIGITS[reader.buffer[reader.count]];
        ++reader.count;
        if (value != SKIP) {
            const auto digit = static_cast<uint8_t>(value);
            if ((k & 1u) == 0) {
                pDest[k >> 1] = static_cast<uint8_t>(digit << 4);
            } else {
                pDest[k >> 1] |= digit;
            }
            ++k;
        }
        if (reader.count == length) {
            if (!canRefill) {
                reader.filled = 0; // taken: never again
                reader.count = 0;
                break;
            }
            Refill(reader);
        }
    }
    if (k < wanted) {
        // The stream ended: the digits that never came count as absent.
        const uint32_t from = (k + 1) >> 1;
        std::memset(pDest + from, 0, static_cast<size_t>(n) - from);
    }
}

} // namespace Pixmora::Kernel::Codecs
