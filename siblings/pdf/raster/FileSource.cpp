#include "siblings/pdf/raster/FileSource.h"

#include "support/StreamReader.h"

#include <algorithm>
#include <cstring>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

namespace {

constexpr size_t kBlock = 64 * 1024;
constexpr size_t kFirstFill = 4 * 1024;

bool IsWhiteSpace(uint8_t c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

} // namespace

FileSource::FileSource(StreamReader& reader, uint64_t position, bool afterToken)
    : reader_(reader), position_(position), started_(!afterToken), fill_(kFirstFill) {}

bool FileSource::Fill() {
    pos_ = 0;
    // The file's bytes where the kernel holds them, else a copy in the block.
    data_ = reader_.View(position_, fill_, end_);
    if (data_ == nullptr) {
        if (block_ == nullptr) {
            block_ = std::make_unique_for_overwrite<uint8_t[]>(kBlock);
        }
        end_ = reader_.ReadAt(position_, block_.get(), fill_);
        data_ = block_.get();
    }
    position_ += end_;
    fill_ = std::min(fill_ * 2, kBlock);
    return end_ > 0;
}

size_t FileSource::Read(std::span<uint8_t> out) {
    if (Stopped()) {
        return 0;
    }
    if (!started_) {
        started_ = true;
        if (Fill() && IsWhiteSpace(data_[0])) {
            const bool crlf = data_[0] == '\r' && (end_ > 1 ? data_[1] == '\n' : false);
            pos_ = crlf ? 2 : 1;
            if (data_[0] == '\r' && end_ == 1) {
                // The CR ends the block: whether an LF follows is the next block's first byte.
                if (Fill() && data_[0] == '\n') {
                    pos_ = 1;
                }
            }
        }
    }
    size_t done = 0;
    while (done < out.size()) {
        if (pos_ == end_ && out.size() - done >= kBlock) {
            // A large read goes straight into the caller's buffer, not through the block.
            const size_t n = reader_.ReadAt(position_, out.data() + done, out.size() - done);
            position_ += n;
            done += n;
            if (n == 0) {
                Stop(SourceStatus::End);
                break;
            }
            continue;
        }
        if (pos_ == end_ && !Fill()) {
            Stop(SourceStatus::End);
            break;
        }
        const size_t n = std::min(out.size() - done, end_ - pos_);
        std::memcpy(out.data() + done, data_ + pos_, n);
        pos_ += n;
        done += n;
    }
    return done;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
