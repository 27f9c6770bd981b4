#pragma once

#include "host/LargeBlock.h"
#include "siblings/pdf/raster/ByteSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

class FlateSource;
class ReplaySource;

// The FlateDecode filter for data whose decoded size the caller knows: the compressed bytes
// beneath are gathered first (at most `gatherLimit` of them) and inflated in one call by
// libdeflate into a buffer of `expected` bytes. Whatever that cannot take exactly as zlib would
// (a stream that runs short, is damaged, gives more than `expected`, or asks for a window of its
// own) is inflated by zlib as it streams, from the gathered bytes and then on from the source
// beneath: the bytes and the damage are those of FlateSource in every case, and so is
// InputUsed() once the data has been read to its end.
class InflatedSource final : public ByteSource {
public:
    // With `into` of `expected` bytes, a stream inflated whole is written there rather than to a
    // buffer of its own (InflatedInto() tells); memory the source does not own, that must outlive
    // it and that nothing else writes while it is read.
    // With `held`, the bytes `below` would give (all of them, or at least `gatherLimit`) where
    // they are in memory already: they are inflated from there rather than gathered, and where
    // that fails, `below` is streamed from its start.
    InflatedSource(ByteSource& below, uint64_t expected, uint64_t gatherLimit,
                   std::span<uint8_t> into = {}, std::span<const uint8_t> held = {});
    ~InflatedSource() override;
    size_t Read(std::span<uint8_t> out) override;
    uint64_t InputUsed() const override;

    // Before any Read: the stream inflated whole, with its count of bytes, which the source then
    // no longer gives (it has ended, InputUsed() the stream's length); null when it could not
    // be inflated whole (Read then gives the data as before).
    LargeBlock TakeInflated(size_t& count);

    // Before any Read: the count of bytes the stream inflated whole into the caller's memory
    // (which Read then gives from there), or nullopt when it went another way.
    std::optional<size_t> InflatedInto();

private:
    void Prepare();
    bool InflateWhole(const uint8_t* in, size_t inBytes);

    ByteSource& below_;
    uint64_t expected_;
    uint64_t gatherLimit_;
    bool prepared_ = false;
    // Inflated whole: the picture's bytes (in `into_` when given, else in `owned_`) and the
    // stream's length.
    std::span<uint8_t> into_;
    std::span<const uint8_t> held_;
    LargeBlock owned_;
    uint8_t* out_ = nullptr;
    size_t outBytes_ = 0;
    size_t outPos_ = 0;
    size_t inUsed_ = 0;
    // Otherwise zlib over what was gathered, then the rest.
    std::unique_ptr<ReplaySource> replay_;
    std::unique_ptr<FlateSource> stream_;
};

// The most compressed bytes to gather for a Flate stream of `decoded` bytes inflated whole.
uint64_t GatherLimit(uint64_t decoded);

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
