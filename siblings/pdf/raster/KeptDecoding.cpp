#include "siblings/pdf/raster/KeptDecoding.h"

#include "host/ReadingSerial.h"
#include "support/StreamReader.h"

#include <deque>
#include <mutex>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

namespace {

// The reading (the open file, read once), the end of the stream as it sees it (two sections of
// one file differ), the data's first byte and how it is read.
struct Key {
    uint64_t reading = 0;
    int64_t end = 0;
    uint64_t offset = 0;
    uint64_t chain = 0;
    bool operator==(const Key&) const = default;
};

struct Entry {
    Key key;
    LargeBlock bytes;
    size_t count = 0;
};

// An `info` that is not followed by a load leaves its pictures on the shelf until newer ones
// push them off; past this size, keeping them costs a long-lived caller more than decoding twice.
constexpr size_t MOST_KEPT = size_t{64} << 20;

struct Shelf {
    std::mutex mutex;
    std::deque<Entry> entries; // oldest first
    size_t bytes = 0;
};

Shelf& TheShelf() {
    static Shelf shelf;
    return shelf;
}

// The source's kind and its filters, five bits each: the kind, whether a predictor follows, and
// the variant of the filter (RunLength without its end mark, LZW without early change).
uint64_t ChainOf(const ImageSource& source) {
    // Chains too long to tell apart are never kept.
    if (source.filters.size() > 11) {
        return 0;
    }
    uint64_t chain = static_cast<uint64_t>(source.kind) + 1;
    for (const FilterStep& step : source.filters) {
        const bool variant = step.kind == FilterKind::RunLength ? !step.endMark
                             : step.kind == FilterKind::Lzw     ? step.earlyChange == 0
                                                                : false;
        chain = chain << 5 | (static_cast<uint64_t>(step.kind) + 1) << 2 |
                (step.predictor != 1 ? 2 : 0) | (variant ? 1 : 0);
    }
    return chain;
}

bool KeyOf(StreamReader& reader, uint64_t offset, const ImageSource& source, Key& key) {
    key = Key{ReadingSerial(reader.Stream()), reader.End(), offset, ChainOf(source)};
    return key.reading != 0 && key.chain != 0;
}

} // namespace

void KeepDecoded(StreamReader& reader, uint64_t offset, const ImageSource& source, LargeBlock bytes,
                 size_t count) {
    Key key;
    if (!KeyOf(reader, offset, source, key) || count > MOST_KEPT) {
        return;
    }
    std::deque<Entry> dropped; // released after the lock
    Shelf& shelf = TheShelf();
    std::lock_guard lock(shelf.mutex);
    for (auto it = shelf.entries.begin(); it != shelf.entries.end();) {
        if (it->key == key) {
            shelf.bytes -= it->count;
            dropped.push_back(std::move(*it));
            it = shelf.entries.erase(it);
        } else {
            ++it;
        }
    }
    while (!shelf.entries.empty() && shelf.bytes + count > MOST_KEPT) {
        shelf.bytes -= shelf.entries.front().count;
        dropped.push_back(std::move(shelf.entries.front()));
        shelf.entries.pop_front();
    }
    shelf.entries.push_back(Entry{key, std::move(bytes), count});
    shelf.bytes += count;
}

size_t KeptBytes() {
    Shelf& shelf = TheShelf();
    std::lock_guard lock(shelf.mutex);
    return shelf.bytes;
}

LargeBlock TakeDecoded(StreamReader& reader, uint64_t offset, const ImageSource& source,
                       size_t most, size_t& count) {
    count = 0;
    Key key;
    if (!KeyOf(reader, offset, source, key)) {
        return nullptr;
    }
    Shelf& shelf = TheShelf();
    std::lock_guard lock(shelf.mutex);
    for (auto it = shelf.entries.begin(); it != shelf.entries.end(); ++it) {
        if (it->key == key) {
            if (it->count > most) {
                return nullptr;
            }
            LargeBlock taken = std::move(it->bytes);
            count = it->count;
            shelf.bytes -= count;
            shelf.entries.erase(it);
            return taken;
        }
    }
    return nullptr;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
