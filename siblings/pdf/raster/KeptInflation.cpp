#include "siblings/pdf/raster/KeptInflation.h"

#include "host/ReadingSerial.h"
#include "support/StreamReader.h"

#include <mutex>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

namespace {

// The reading (the open file, read once), the end of the stream as it sees it (two sections of
// one file differ) and the data's first byte.
struct Key {
    uint64_t reading = 0;
    int64_t end = 0;
    uint64_t offset = 0;
    bool operator==(const Key&) const = default;
};

struct Kept {
    std::mutex mutex;
    Key key;
    std::unique_ptr<uint8_t[]> bytes;
    size_t count = 0;
};

// An `info` that is not followed by a load leaves the picture on the shelf until the next file
// replaces it; past this size, keeping it costs a long-lived caller more than inflating twice.
constexpr size_t MOST_KEPT = size_t{64} << 20;

Kept& Shelf() {
    static Kept kept;
    return kept;
}

} // namespace

void KeepInflation(StreamReader& reader, uint64_t offset, std::unique_ptr<uint8_t[]> bytes,
                   size_t count) {
    const uint64_t reading = ReadingSerial(reader.Stream());
    if (reading == 0 || count > MOST_KEPT) {
        return;
    }
    const Key key{reading, reader.End(), offset};
    Kept& kept = Shelf();
    std::unique_ptr<uint8_t[]> old;
    std::lock_guard lock(kept.mutex);
    old = std::move(kept.bytes); // released after the lock, with the one kept before
    kept.key = key;
    kept.bytes = std::move(bytes);
    kept.count = count;
}

std::unique_ptr<uint8_t[]> TakeInflation(StreamReader& reader, uint64_t offset, size_t most,
                                         size_t& count) {
    count = 0;
    const uint64_t reading = ReadingSerial(reader.Stream());
    if (reading == 0) {
        return nullptr;
    }
    const Key key{reading, reader.End(), offset};
    Kept& kept = Shelf();
    std::unique_ptr<uint8_t[]> taken;
    std::lock_guard lock(kept.mutex);
    if (kept.bytes == nullptr || !(kept.key == key) || kept.count > most) {
        return nullptr;
    }
    taken = std::move(kept.bytes);
    count = kept.count;
    kept.key = Key{};
    return taken;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
