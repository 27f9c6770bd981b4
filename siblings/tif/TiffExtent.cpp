/*
 * Measures how many bytes of a stream a TIFF occupies by following its own offsets.
 * TiffWalker::Run reads the header, which settles byte order and classic or BigTIFF layout for
 * every later decode, then walks the chain of directories. Each directory, out-of-line value and
 * data block pushes `reach_` outwards through Extend. At the end `reach_`, capped at `end_`, is
 * the length, unless some data had no usable byte counts, in which case the whole stream is
 * claimed.
 */
#include "siblings/tif/TiffExtent.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

constexpr uint16_t kTagStripOffsets = 273;
constexpr uint16_t kTagStripByteCounts = 279;
constexpr uint16_t kTagTileOffsets = 324;
constexpr uint16_t kTagTileByteCounts = 325;
constexpr uint16_t kTagJpegOffset = 513;
constexpr uint16_t kTagJpegLength = 514;

// Far more than any real file holds, few enough that a hostile chain costs little.
constexpr size_t kMaxDirectories = 4096;
// Bites only for BigTIFF, whose entry count has 64 bits; a classic count has 16 and stops at
// 65535.
constexpr uint64_t kMaxEntries = 65536;

// Bytes in one element of a TIFF field type. A 0 tells the directory walk to skip the entry, and
// must be tested before dividing by the size.
uint64_t TypeSize(uint16_t type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
        return 8;
    default:
        return 0; // an unknown type: libtiff skips the entry
    }
}

// An array of offsets or counts in the file: where it lies and how its elements are stored.
struct ValueArray {
    bool present = false;
    uint16_t type = 0;
    uint64_t count = 0;
    uint64_t position = 0;
};

// Good for one Run: the reach and the flags build up in the members and are not reset. The reader
// is held by reference and must outlive the walker.
class TiffWalker {
public:
    TiffWalker(StreamReader& reader, uint64_t end) : reader_(reader), end_(end) {}

    TiffExtent Run() {
        TiffExtent result;
        std::array<uint8_t, 16> header{};
        if (reader_.ReadAt(0, header.data(), 8) != 8) {
            return result;
        }
        if (header[0] == 'I' && header[1] == 'I') {
            little_ = true;
        } else if (header[0] == 'M' && header[1] == 'M') {
            little_ = false;
        } else {
            return result;
        }
        const uint16_t version = Decode16(header.data() + 2);
        uint64_t directory = 0;
        if (version == 42) {
            big_ = false;
            directory = Decode32(header.data() + 4);
            Extend(8);
        } else if (version == 43) {
            big_ = true;
            // The second half of a BigTIFF header is read only once the version is known, so an
            // 8-byte classic stream is not refused. Offsets must be declared 8 bytes wide and the
            // reserved word must be 0.
            if (reader_.ReadAt(8, header.data() + 8, 8) != 8 || Decode16(header.data() + 4) != 8 ||
                Decode16(header.data() + 6) != 0) {
                return result;
            }
            directory = Decode64(header.data() + 8);
            Extend(16);
        } else {
            return result;
        }
        result.isTiff = true;

        std::set<uint64_t> visited;
        // The walk ends at offset 0, at an offset outside the stream, at the directory cap, or
        // when insert finds an offset already visited, which breaks loops in the chain.
        while (directory != 0 && directory < end_ && visited.size() < kMaxDirectories &&
               visited.insert(directory).second) {
            directory = WalkDirectory(directory);
        }
        // `reach_` may lie past the end when offsets are damaged or the file is cut short, hence
        // the cap.
        result.length = unbounded_ ? end_ : std::min(reach_, end_);
        result.truncated = truncated_;
        return result;
    }

private:
    // Walks one directory; answers the offset of the next one, 0 when there is none.
    uint64_t WalkDirectory(uint64_t position) {
        const uint64_t countSize = big_ ? 8 : 2;
        const uint64_t entrySize = big_ ? 20 : 12;
        const uint64_t inlineSize = big_ ? 8 : 4;
        uint8_t buffer[20];
        if (!ReadExact(position, buffer, countSize)) {
            return 0;
        }
        const uint64_t entries = big_ ? Decode64(buffer) : Decode16(buffer);
        if (entries == 0 || entries > kMaxEntries) {
            return 0;
        }
        const uint64_t first = position + countSize;
        // Offsets and counts may come in either order, so they are collected by slot, each offsets
        // slot followed by its counts, and paired after the loop. A repeated tag replaces the
        // earlier one.
        ValueArray arrays[6];
        for (uint64_t i = 0; i < entries; ++i) {
            const uint64_t at = first + i * entrySize;
            if (!ReadExact(at, buffer, entrySize)) {
                return 0;
            }
            const uint16_t tag = Decode16(buffer);
            const uint16_t type = Decode16(buffer + 2);
            const uint64_t count = big_ ? Decode64(buffer + 4) : Decode32(buffer + 4);
            const uint8_t* field = buffer + (big_ ? 12 : 8);
            const uint64_t size = TypeSize(type);
            // The division also keeps size * count from overflowing: with an end of 1000 and
            // 4-byte elements, a count of 251 exceeds 250 and is skipped.
            if (size == 0 || count > end_ / size) {
                continue; // no such data can be in the file: libtiff will reject or skip it
            }
            const uint64_t bytes = size * count;
            // Values that fit the field are stored in the entry itself, larger ones where the
            // field points. In a classic file one 4-byte offset lies at `at` + 8, while three take
            // 12 bytes and are found through the field.
            uint64_t valuePosition = at + (big_ ? 12 : 8);
            if (bytes > inlineSize) {
                valuePosition = big_ ? Decode64(field) : Decode32(field);
                Extend(valuePosition, bytes);
            }
            int slot = -1;
            switch (tag) {
            case kTagStripOffsets:
                slot = 0;
                break;
            case kTagStripByteCounts:
                slot = 1;
                break;
            case kTagTileOffsets:
                slot = 2;
                break;
            case kTagTileByteCounts:
                slot = 3;
                break;
            case kTagJpegOffset:
                slot = 4;
                break;
            case kTagJpegLength:
                slot = 5;
                break;
            default:
                break;
            }
            if (slot >= 0) {
                arrays[slot] = ValueArray{true, type, count, valuePosition};
            }
        }
        const uint64_t next = first + entries * entrySize;
        // Counted before the next offset is read, so a directory whose last bytes are missing
        // still widens the reach.
        Extend(next + inlineSize);

        ExtendByPairs(arrays[0], arrays[1]);
        ExtendByPairs(arrays[2], arrays[3]);
        ExtendByPairs(arrays[4], arrays[5]);

        if (!ReadExact(next, buffer, inlineSize)) {
            return 0;
        }
        return big_ ? Decode64(buffer) : Decode32(buffer);
    }

    // Every (offset, count) pair of two arrays widens the reach. Without usable counts the data's
    // end is not known and the whole stream is needed.
    void ExtendByPairs(const ValueArray& offsets, const ValueArray& counts) {
        if (!offsets.present) {
            return;
        }
        // Without one count per offset the pairs cannot be matched.
        if (!counts.present || counts.count != offsets.count) {
            unbounded_ = true;
            return;
        }
        constexpr uint64_t kChunk = 4096;
        std::vector<uint64_t> a;
        std::vector<uint64_t> b;
        // Read in chunks so that a huge count cannot demand a huge buffer: 4096 elements of 8
        // bytes take 32 KiB per array.
        for (uint64_t i = 0; i < offsets.count; i += kChunk) {
            const uint64_t n = std::min(kChunk, offsets.count - i);
            if (!ReadValues(offsets, i, n, a) || !ReadValues(counts, i, n, b)) {
                unbounded_ = true;
                return;
            }
            for (uint64_t k = 0; k < n; ++k) {
                Extend(a[k], b[k]);
                // Compared by subtraction, since a + b could wrap. With an end of 1000, offset 900
                // and count 200, 900 > 800 marks the file truncated.
                truncated_ = truncated_ || b[k] > end_ || a[k] > end_ - b[k];
            }
        }
    }

    // Reads `n` elements from `index` on, widened to 64 bits. Types other than 3, 4 and 16 (SHORT,
    // LONG, LONG8) are refused, which makes the caller claim the whole stream.
    bool ReadValues(const ValueArray& array, uint64_t index, uint64_t n,
                    std::vector<uint64_t>& out) {
        const uint64_t size = TypeSize(array.type);
        if (array.type != 3 && array.type != 4 && array.type != 16) {
            return false;
        }
        std::vector<uint8_t> raw(static_cast<size_t>(n * size));
        if (!ReadExact(array.position + index * size, raw.data(), raw.size())) {
            return false;
        }
        out.resize(static_cast<size_t>(n));
        for (uint64_t k = 0; k < n; ++k) {
            const uint8_t* p = raw.data() + k * size;
            out[k] = size == 2 ? Decode16(p) : size == 4 ? Decode32(p) : Decode64(p);
        }
        return true;
    }

    // All or nothing: a short read counts as failure. The position is tested first, so that `end_
    // - position` cannot wrap below zero.
    bool ReadExact(uint64_t position, uint8_t* buffer, uint64_t count) {
        return position <= end_ && count <= end_ - position &&
               reader_.ReadAt(position, buffer, static_cast<size_t>(count)) == count;
    }

    // Only ever moves the reach outwards. With no byte count, `position` itself is the end to be
    // covered.
    void Extend(uint64_t position, uint64_t bytes = 0) {
        // Saturating: data said to run past the stream's end only asks for the whole stream.
        const uint64_t last = bytes > UINT64_MAX - position ? UINT64_MAX : position + bytes;
        reach_ = std::max(reach_, last);
    }

    // The wider decoders are built on this one, so `little_` must be set before any of them runs.
    // The bytes 2A 00 give 42 in an "II" file, 00 2A in an "MM" file.
    uint16_t Decode16(const uint8_t* p) const {
        return little_ ? static_cast<uint16_t>(p[0] | (p[1] << 8))
                       : static_cast<uint16_t>((p[0] << 8) | p[1]);
    }
    uint32_t Decode32(const uint8_t* p) const {
        const uint32_t a = Decode16(p);
        const uint32_t b = Decode16(p + 2);
        return little_ ? (a | (b << 16)) : ((a << 16) | b);
    }
    uint64_t Decode64(const uint8_t* p) const {
        const uint64_t a = Decode32(p);
        const uint64_t b = Decode32(p + 4);
        return little_ ? (a | (b << 32)) : ((a << 32) | b);
    }

    StreamReader& reader_;
    uint64_t end_;
    // `little_` and `big_` are settled by the header; the other flags and `reach_` gather over all
    // directories.
    bool little_ = true;
    bool big_ = false;
    bool unbounded_ = false;
    bool truncated_ = false;
    uint64_t reach_ = 0;
};

} // namespace

TiffExtent MeasureTiff(StreamReader& reader, uint64_t end) {
    return TiffWalker(reader, end).Run();
}

} // namespace Pixmora::Kernel::Codecs::Siblings
