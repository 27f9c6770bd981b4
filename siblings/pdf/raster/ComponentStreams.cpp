/*
 * A read that finds its component's queue empty deals a string to every queue, so unread bytes of
 * the other components pile up meanwhile.
 */
#include "siblings/pdf/raster/ComponentStreams.h"

#include <algorithm>
#include <cstring>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

ComponentStreams::ComponentStreams(ByteSource& shared, size_t components, size_t chunk)
    : shared_(shared), chunk_(chunk), queues_(components) {}

bool ComponentStreams::DealRound() {
    bool any = false;
    for (Queue& q : queues_) {
        // Drops the bytes already handed out, so that the queue grows only by what is still
        // unread.
        if (q.pos > 0) {
            q.bytes.erase(q.bytes.begin(), q.bytes.begin() + static_cast<ptrdiff_t>(q.pos));
            q.pos = 0;
        }
        const size_t before = q.bytes.size();
        q.bytes.resize(before + chunk_);
        const size_t got = shared_.Status() == SourceStatus::Ok
                               ? shared_.Read(std::span<uint8_t>(q.bytes).subspan(before))
                               : 0;
        // The last round can be uneven: with chunk_ 4 and 6 bytes left, three queues gain 4, 2 and
        // 0.
        q.bytes.resize(before + got);
        any = any || got > 0;
    }
    return any;
}

size_t ComponentStreams::Read(size_t c, std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        Queue& q = queues_[c];
        // If a round fed only other queues, n is 0 and the next round, finding the stream stopped,
        // ends the loop.
        if (q.pos == q.bytes.size() && !DealRound()) {
            break;
        }
        const size_t n = std::min(out.size() - done, q.bytes.size() - q.pos);
        std::memcpy(out.data() + done, q.bytes.data() + q.pos, n);
        q.pos += n;
        done += n;
    }
    return done;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
