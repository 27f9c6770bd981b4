/*
 * Reads a stream through a redirect set; the positioned calls seek from the start before they
 * read.
 */
#include "support/StreamReader.h"

#include "host/ReadingBytes.h"
#include "support/ChunkedCopy.h"

#include <algorithm>
#include <limits>

namespace Pixmora::Kernel::Codecs {

size_t StreamReader::ReadAt(uint64_t position, uint8_t* buffer, size_t count) {
    // Seek takes a signed offset, so a position above the int64_t maximum is refused before the
    // cast. A seek that lands anywhere else counts as a failure too.
    if (position > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
        redirects_.Seek(stream_, static_cast<int64_t>(position), SEEK_FROM_START) !=
            static_cast<int64_t>(position)) {
        return 0;
    }
    return Read(buffer, count);
}

const uint8_t* StreamReader::View(uint64_t position, size_t count, size_t& got) {
    got = 0;
    if (position > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
        redirects_.Seek(stream_, static_cast<int64_t>(position), SEEK_FROM_START) !=
            static_cast<int64_t>(position)) {
        return nullptr;
    }
    return ReadingBytes(stream_, count, got);
}

bool StreamReader::Rewind() {
    return redirects_.Seek(stream_, 0, SEEK_FROM_START) == 0;
}

size_t StreamReader::Read(uint8_t* buffer, size_t count) {
    return static_cast<size_t>(ReadInPieces(redirects_.Read, stream_, buffer, count));
}

int64_t StreamReader::End() {
    // This leaves the stream at its end, so a plain Read needs a Rewind before it.
    return redirects_.Seek(stream_, 0, SEEK_FROM_END);
}

} // namespace Pixmora::Kernel::Codecs
