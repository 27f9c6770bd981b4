#include "siblings/pdf/raster/InflatedSource.h"

#include "siblings/pdf/raster/FlateSource.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// What was gathered, handed out again, then the source beneath from where the gathering left
// it (its own status when it had stopped).
class ReplaySource final : public ByteSource {
public:
    ReplaySource(ByteSource& below, LargeBlock bytes, size_t count)
        : below_(below), bytes_(std::move(bytes)), count_(count) {}

    size_t Read(std::span<uint8_t> out) override {
        const size_t n = std::min(out.size(), count_ - pos_);
        if (n > 0) {
            std::memcpy(out.data(), bytes_.get() + pos_, n);
            pos_ += n;
        }
        size_t done = n;
        if (done < out.size() && !Stopped()) {
            done += below_.Status() == SourceStatus::Ok ? below_.Read(out.subspan(done)) : 0;
            if (done < out.size()) {
                StopAsBelow(below_);
            }
        }
        return done;
    }

private:
    ByteSource& below_;
    LargeBlock bytes_;
    size_t count_;
    size_t pos_ = 0;
};

namespace {

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

constexpr size_t kGatherStep = size_t{1} << 20;

} // namespace

uint64_t GatherLimit(uint64_t decoded) {
    // Deflate's stored blocks add 5 bytes to each 64 KiB; a longer stream is streamed.
    return decoded + decoded / 64 + (uint64_t{1} << 20);
}

InflatedSource::InflatedSource(ByteSource& below, uint64_t expected, uint64_t gatherLimit,
                               std::span<uint8_t> into, std::span<const uint8_t> held)
    : below_(below), expected_(expected), gatherLimit_(gatherLimit),
      into_(into.size() == expected ? into : std::span<uint8_t>{}),
      held_(held.subspan(0, static_cast<size_t>(std::min<uint64_t>(held.size(), gatherLimit)))) {}

InflatedSource::~InflatedSource() {
    // The stream reads the replay: it goes first.
    stream_.reset();
    replay_.reset();
}

bool InflatedSource::InflateWhole(const uint8_t* in, size_t inBytes) {
    // zlib keeps the window the header asks for and refuses distances past it, where libdeflate
    // looks back over all it wrote: only the usual 32 KiB window is the same for both.
    if (inBytes < 2 || (in[0] & 0x0F) != 8 || (in[0] >> 4) != 7 || expected_ > SIZE_MAX) {
        return false;
    }
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater(
        libdeflate_alloc_decompressor());
    if (inflater == nullptr) {
        return false;
    }
    if (!into_.empty()) {
        out_ = into_.data();
    } else {
        owned_ = AllocateLargeBlock(static_cast<size_t>(expected_));
        if (owned_ == nullptr) {
            return false;
        }
        out_ = owned_.get();
    }
    size_t used = 0;
    size_t produced = 0;
    // Success is a whole, sound stream of at most `expected` bytes; a shorter one ends the data
    // where zlib's would.
    if (libdeflate_zlib_decompress_ex(inflater.get(), in, inBytes, out_,
                                      static_cast<size_t>(expected_), &used,
                                      &produced) != LIBDEFLATE_SUCCESS) {
        owned_.reset();
        out_ = nullptr;
        return false;
    }
    outBytes_ = produced;
    inUsed_ = used;
    return true;
}

void InflatedSource::Prepare() {
    prepared_ = true;
    if (!held_.empty()) {
        if (InflateWhole(held_.data(), held_.size())) {
            return;
        }
        // Nothing of `below` used yet: zlib streams it from its start.
        stream_ = std::make_unique<FlateSource>(below_);
        return;
    }
    size_t count = 0;
    LargeBlock gathered =
        AllocateLargeBlock(static_cast<size_t>(std::min<uint64_t>(gatherLimit_, SIZE_MAX)));
    if (gathered != nullptr) {
        // Pages of the buffer are touched only as far as the data fills it.
        while (count < gatherLimit_ && below_.Status() == SourceStatus::Ok) {
            const size_t want = std::min<size_t>(kGatherStep, gatherLimit_ - count);
            count += below_.Read(std::span<uint8_t>(gathered.get() + count, want));
        }
        if (InflateWhole(gathered.get(), count)) {
            return;
        }
    }
    replay_ = std::make_unique<ReplaySource>(below_, std::move(gathered), count);
    stream_ = std::make_unique<FlateSource>(*replay_);
}

size_t InflatedSource::Read(std::span<uint8_t> out) {
    if (!prepared_) {
        Prepare();
    }
    if (Stopped()) {
        return 0;
    }
    if (stream_ != nullptr) {
        const size_t got = stream_->Read(out);
        if (stream_->Status() != SourceStatus::Ok) {
            Stop(stream_->Status());
        }
        return got;
    }
    const size_t n = std::min(out.size(), outBytes_ - outPos_);
    std::memcpy(out.data(), out_ + outPos_, n);
    outPos_ += n;
    if (outPos_ == outBytes_) {
        Stop(SourceStatus::End); // the stream's end
    }
    return n;
}

LargeBlock InflatedSource::TakeInflated(size_t& count) {
    count = 0;
    if (prepared_) {
        return nullptr;
    }
    Prepare();
    if (stream_ != nullptr || owned_ == nullptr) {
        return nullptr;
    }
    count = outBytes_;
    outPos_ = outBytes_;
    out_ = nullptr;
    Stop(SourceStatus::End);
    return std::move(owned_);
}

std::optional<size_t> InflatedSource::InflatedInto() {
    if (!prepared_) {
        Prepare();
    }
    if (stream_ != nullptr || into_.empty() || out_ != into_.data()) {
        return std::nullopt;
    }
    return outBytes_;
}

uint64_t InflatedSource::InputUsed() const {
    return stream_ != nullptr ? stream_->InputUsed() : inUsed_;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
