#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

class SourceInput;

// Why a source produced fewer bytes than asked for.
enum class SourceStatus {
    Ok,      // more may follow
    End,     // the data ended: its end-of-data mark, or the bytes beneath ran out (truncation)
    Damaged, // the bytes cannot be decoded
};

// A pull-based stage of the image data: the file, or one decode filter over the stage beneath.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // Fills `out` as far as the data goes and answers the bytes produced. Fewer than out.size()
    // only when Status() says why (End or Damaged); from then on every Read answers 0. Bytes of
    // `out` past the count answered may have been written.
    virtual size_t Read(std::span<uint8_t> out) = 0;

    SourceStatus Status() const { return status_; }

    // The bytes of the source beneath that this filter has used (read ahead, unused, bytes not
    // counted): where the filter's data ended, once it stopped at its end-of-data mark.
    virtual uint64_t InputUsed() const { return 0; }

protected:
    // The first reason to stop is the one that counts.
    void Stop(SourceStatus why) {
        if (status_ == SourceStatus::Ok) {
            status_ = why;
        }
    }
    bool Stopped() const { return status_ != SourceStatus::Ok; }
    // The source beneath stopped: damage there is damage here, anything else the end.
    void StopAsBelow(const ByteSource& below) {
        Stop(below.Status() == SourceStatus::Damaged ? SourceStatus::Damaged : SourceStatus::End);
    }
    // Refills `input`; when nothing more comes, stops as the source beneath did and answers false.
    bool Pull(SourceInput& input);

private:
    SourceStatus status_ = SourceStatus::Ok;
};

// The input of a filter: blocks pulled from the source beneath, looked at in place.
class SourceInput {
public:
    static constexpr size_t kBlock = 64 * 1024;

    explicit SourceInput(ByteSource& below)
        : below_(below), block_(std::make_unique_for_overwrite<uint8_t[]>(kBlock)) {}

    const uint8_t* Data() const { return block_.get() + pos_; }
    size_t Available() const { return end_ - pos_; }
    void Consume(size_t n) { pos_ += n; }

    // Pulls the next block once the current one is used up; false when nothing more comes, and
    // then BelowStatus() says whether the data ended or was damaged.
    bool Refill() {
        if (pos_ < end_) {
            return true;
        }
        pos_ = 0;
        end_ = below_.Status() == SourceStatus::Ok ? below_.Read({block_.get(), fill_}) : 0;
        pulled_ += end_;
        fill_ = std::min(fill_ * 2, kBlock);
        return end_ > 0;
    }
    // The bytes pulled from below and consumed.
    uint64_t Used() const { return pulled_ - (end_ - pos_); }
    SourceStatus BelowStatus() const {
        return below_.Status() == SourceStatus::Damaged ? SourceStatus::Damaged : SourceStatus::End;
    }
    const ByteSource& Below() const { return below_; }

private:
    ByteSource& below_;
    std::unique_ptr<uint8_t[]> block_;
    // Pulls grow from a small block to the whole one: a short stream pulls little past its end.
    size_t fill_ = 4 * 1024;
    size_t pos_ = 0;
    size_t end_ = 0;
    uint64_t pulled_ = 0;
};

inline bool ByteSource::Pull(SourceInput& input) {
    if (input.Refill()) {
        return true;
    }
    StopAsBelow(input.Below());
    return false;
}

// A source that decodes a piece at a time (a row, a code's string) into a buffer of its own and
// hands each piece out over as many Reads as the caller's spans take.
class PieceSource : public ByteSource {
public:
    size_t Read(std::span<uint8_t> out) override {
        size_t done = 0;
        while (done < out.size()) {
            if (pos_ < end_) {
                const size_t n = std::min(out.size() - done, end_ - pos_);
                std::memcpy(out.data() + done, piece_ + pos_, n);
                pos_ += n;
                done += n;
            } else if (Stopped() || !NextPiece()) {
                break;
            }
        }
        return done;
    }

protected:
    // Decodes the next piece and Holds it (an empty piece is fine); false, having stopped, when
    // there is none.
    virtual bool NextPiece() = 0;
    // The piece to hand out: count bytes at `data`, which stay put until the next NextPiece.
    void Hold(const uint8_t* data, size_t count) {
        piece_ = data;
        pos_ = 0;
        end_ = count;
    }

private:
    const uint8_t* piece_ = nullptr;
    size_t pos_ = 0;
    size_t end_ = 0;
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
