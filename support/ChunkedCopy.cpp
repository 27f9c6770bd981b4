#include "support/ChunkedCopy.h"

#include <algorithm>
#include <limits>

namespace Pixmora::Kernel::Codecs {

namespace {

uint32_t UsablePiece(uint32_t piece) {
    constexpr auto largest = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    return (piece == 0 || piece > largest) ? EPS_SECTION_PIECE : piece;
}

// Moves `length` bytes piece by piece with `move` (which answers the count it moved) and
// returns the count moved; a count other than the one asked for ends it.
template <typename Move> uint64_t InPieces(uint64_t length, uint32_t piece, Move&& move) {
    piece = UsablePiece(piece);
    uint64_t done = 0;
    while (done < length) {
        const auto asked = static_cast<int32_t>(std::min<uint64_t>(length - done, piece));
        const uint32_t moved = move(done, asked);
        // A redirect that claims more than it was asked for moved no more than that.
        done += std::min<uint64_t>(moved, static_cast<uint64_t>(asked));
        if (moved != static_cast<uint32_t>(asked)) {
            break;
        }
    }
    return done;
}

} // namespace

uint64_t ReadInPieces(const Interfaces::KernelInterfaceRead& read, KernelStream* stream,
                      uint8_t* buffer, uint64_t length, uint32_t piece) {
    return InPieces(length, piece, [&](uint64_t offset, int32_t count) {
        return read(stream, buffer + offset, count);
    });
}

uint64_t WriteInPieces(const Interfaces::KernelInterfaceWrite& write, KernelStream* stream,
                       const uint8_t* buffer, uint64_t length, uint32_t piece) {
    return InPieces(length, piece, [&](uint64_t offset, int32_t count) {
        return write(stream, buffer + offset, count);
    });
}

} // namespace Pixmora::Kernel::Codecs
