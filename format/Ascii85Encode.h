#pragma once

#include <cstddef>
#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// ASCII base-85 text of a byte stream, as PostScript's ASCII85Decode filter reads it: each four
// bytes give five characters from '!' to 'u' ('z' for four zero bytes), the last one to three
// bytes give two to four, and "~>" ends the data. Lines are cut between groups with CR LF, so
// that no line is longer than EPS_A85_LINE_LENGTH characters and "~>" is never split.
inline constexpr size_t EPS_A85_LINE_LENGTH = 80;

class Ascii85Encoder {
public:
    // The most characters Encode can write for `count` more bytes: size the output by it.
    static constexpr size_t MaxOutput(size_t count) {
        return (count / 4 + 2) * 5 + (count / 4 / 15 + 2) * 2;
    }
    // The most characters Finish can write.
    static constexpr size_t FINISH_MAX = 4 + 2 + 2 + 2;

    // Encodes bytes[0 .. count) into out; returns the characters written. A group that is not
    // yet complete is kept for the next call.
    size_t Encode(const uint8_t* bytes, size_t count, char* out);
    // The kept bytes, "~>" and CR LF; returns the characters written. The encoder can then start
    // a new stream.
    size_t Finish(char* out);

private:
    size_t Group(uint32_t word, char* out);

    uint8_t pending_[4] = {};
    size_t pendingCount_ = 0;
    size_t column_ = 0;
};

} // namespace Pixmora::Kernel::Codecs
