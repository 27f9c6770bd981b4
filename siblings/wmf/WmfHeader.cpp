/*
 * Decides whether a stream starts with a Windows metafile and takes from its headers the sizes
 * that later reading relies on. The first 40 bytes are read at once; the placeable magic, if
 * present, moves the metafile header 22 bytes on. Until that magic or a proper metafile header is
 * seen, a mismatch means not recognised; after that it is a format error.
 */
#include "siblings/wmf/WmfHeader.h"

#include "host/Results.h"

#include <array>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

constexpr uint32_t kPlaceableMagic = 0x9AC6CDD7;
constexpr uint32_t kPlaceableSize = 22;
constexpr uint32_t kMetaHeaderSize = 18;

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Reads little-endian on any host: the bytes D7 CD C6 9A give 0x9AC6CDD7.
uint32_t Le32(const uint8_t* p) {
    return Le16(p) | (static_cast<uint32_t>(Le16(p + 2)) << 16);
}

} // namespace

int32_t ReadWmfHeader(StreamReader& reader, WmfHeader& header) {
    std::array<uint8_t, kPlaceableSize + kMetaHeaderSize> bytes{};
    const size_t got = reader.ReadAt(0, bytes.data(), bytes.size());
    if (got < kMetaHeaderSize) {
        return RESULT_NOT_RECOGNISED;
    }
    header = WmfHeader{};
    header.placeable = Le32(bytes.data()) == kPlaceableMagic;
    const uint32_t start = header.placeable ? kPlaceableSize : 0;
    if (header.placeable && got < kPlaceableSize + kMetaHeaderSize) {
        return RESULT_FORMAT;
    }
    const uint8_t* meta = bytes.data() + start;
    const uint16_t type = Le16(meta);
    const uint16_t headerWords = Le16(meta + 2);
    const uint16_t version = Le16(meta + 4);
    const bool metaHeaderOk =
        (type == 1 || type == 2) && headerWords == 9 && (version == 0x100 || version == 0x300);
    if (!metaHeaderOk) {
        // Without the placeable magic only a proper metafile header says "metafile".
        return header.placeable ? RESULT_FORMAT : RESULT_NOT_RECOGNISED;
    }
    if (header.placeable) {
        header.unitsPerInch = Le16(bytes.data() + 14);
        if (header.unitsPerInch == 0) {
            return RESULT_FORMAT;
        }
    }
    // Both sizes are stored in 16-bit words and are widened before doubling, so a large count
    // cannot wrap.
    const uint64_t sizeBytes = static_cast<uint64_t>(Le32(meta + 6)) * 2;
    const uint64_t maxRecordBytes = static_cast<uint64_t>(Le32(meta + 12)) * 2;
    header.objects = Le16(meta + 10);
    // The smallest record is 3 words; the largest cannot be longer than the records together.
    if (maxRecordBytes < 6 || sizeBytes < kMetaHeaderSize + 6 ||
        maxRecordBytes > sizeBytes - kMetaHeaderSize) {
        return RESULT_FORMAT;
    }
    // A size of 100 words behind a placeable header gives 22 + 200 = 222; reading byte 221 then
    // proves that the stream delivers the last byte, not just that it claims the length.
    const uint64_t total = start + sizeBytes;
    const int64_t end = reader.End();
    uint8_t last = 0;
    if (end < 0 || total > static_cast<uint64_t>(end) || reader.ReadAt(total - 1, &last, 1) != 1) {
        return RESULT_FORMAT;
    }
    header.sizeBytes = static_cast<uint32_t>(total);
    header.maxRecordBytes = static_cast<uint32_t>(maxRecordBytes);
    return RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
