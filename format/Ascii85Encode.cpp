/*
 * Turns a byte stream, delivered in pieces of any size, into base-85 text cut into lines. Encode
 * first completes the group left by the previous call, then converts whole groups straight from
 * the input and keeps the last zero to three bytes for later. Finish must come last, as it writes
 * those bytes and the end mark. The kept bytes and the column carry over between calls, so one
 * encoder serves one stream at a time.
 */
#include "format/Ascii85Encode.h"

#include <cstring>

namespace Pixmora::Kernel::Codecs {

namespace {

// The five digits of `word` in base 85, most significant first, as '!' + digit.
inline void FiveDigits(uint32_t word, char* out) {
    // Filled from the back, since each remainder is the lowest digit left.
    for (int i = 4; i >= 0; --i) {
        out[i] = static_cast<char>('!' + word % 85);
        word /= 85;
    }
}

inline uint32_t BigEndianWord(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

} // namespace

size_t Ascii85Encoder::Group(uint32_t word, char* out) {
    size_t n = 0;
    // Groups are whole on a line: break before one that would pass the limit.
    if (column_ + 5 > EPS_A85_LINE_LENGTH) {
        out[n++] = '\r';
        out[n++] = '\n';
        column_ = 0;
    }
    // The test above reserves five columns even for 'z', so a zero word at column 76 starts a new
    // line.
    if (word == 0) {
        out[n++] = 'z';
        column_ += 1;
    } else {
        FiveDigits(word, out + n);
        n += 5;
        column_ += 5;
    }
    return n;
}

size_t Ascii85Encoder::Encode(const uint8_t* bytes, size_t count, char* out) {
    size_t n = 0;
    if (pendingCount_ > 0) {
        // With 3 bytes kept and 10 coming, take is 1 and 9 go on to the loop below.
        const size_t take = count < 4 - pendingCount_ ? count : 4 - pendingCount_;
        std::memcpy(pending_ + pendingCount_, bytes, take);
        pendingCount_ += take;
        bytes += take;
        count -= take;
        if (pendingCount_ < 4) {
            return 0;
        }
        n += Group(BigEndianWord(pending_), out + n);
        pendingCount_ = 0;
    }
    for (; count >= 4; bytes += 4, count -= 4) {
        n += Group(BigEndianWord(bytes), out + n);
    }
    // Nothing is pending by now, so the rest is stored from pending_[0].
    std::memcpy(pending_, bytes, count);
    pendingCount_ = count;
    return n;
}

size_t Ascii85Encoder::Finish(char* out) {
    size_t n = 0;
    if (pendingCount_ > 0) {
        // A short group: zero-padded, written as its first count + 1 digits, never as 'z'.
        uint8_t padded[4] = {};
        std::memcpy(padded, pending_, pendingCount_);
        char digits[5];
        // A lone 0x41 becomes 0x41000000, whose first digits are 20 and 75, written as "5l".
        FiveDigits(BigEndianWord(padded), digits);
        if (column_ + pendingCount_ + 1 > EPS_A85_LINE_LENGTH) {
            out[n++] = '\r';
            out[n++] = '\n';
            column_ = 0;
        }
        std::memcpy(out + n, digits, pendingCount_ + 1);
        n += pendingCount_ + 1;
        column_ += pendingCount_ + 1;
    }
    if (column_ + 2 > EPS_A85_LINE_LENGTH) {
        out[n++] = '\r';
        out[n++] = '\n';
    }
    std::memcpy(out + n, "~>\r\n", 4);
    n += 4;
    pendingCount_ = 0;
    column_ = 0;
    return n;
}

} // namespace Pixmora::Kernel::Codecs
