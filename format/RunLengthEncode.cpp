#include "format/RunLengthEncode.h"

#include <cstring>

namespace Pixmora::Kernel::Codecs {

namespace {

constexpr size_t PIECE = 128;

// The length of the run of equal bytes that starts at `at`, at most PIECE.
inline size_t RunAt(const uint8_t* bytes, size_t at, size_t count) {
    const size_t limit = count - at < PIECE ? count - at : PIECE;
    size_t run = 1;
    while (run < limit && bytes[at + run] == bytes[at]) {
        ++run;
    }
    return run;
}

} // namespace

size_t EpsRunLengthEncode(const uint8_t* bytes, size_t count, uint8_t* out) {
    size_t n = 0;
    size_t literalStart = 0;
    const auto flushLiterals = [&](size_t end) {
        while (literalStart < end) {
            const size_t piece = end - literalStart < PIECE ? end - literalStart : PIECE;
            out[n++] = static_cast<uint8_t>(piece - 1);
            std::memcpy(out + n, bytes + literalStart, piece);
            n += piece;
            literalStart += piece;
        }
    };
    size_t i = 0;
    while (i < count) {
        // A run of two or fewer is cheaper as literals (unless it stands alone, which is equal).
        if (i + 2 < count && bytes[i] == bytes[i + 1] && bytes[i] == bytes[i + 2]) {
            const size_t run = RunAt(bytes, i, count);
            flushLiterals(i);
            out[n++] = static_cast<uint8_t>(257 - run);
            out[n++] = bytes[i];
            i += run;
            literalStart = i;
        } else {
            ++i;
        }
    }
    flushLiterals(count);
    return n;
}

} // namespace Pixmora::Kernel::Codecs
