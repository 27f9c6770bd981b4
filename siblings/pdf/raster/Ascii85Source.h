#pragma once

#include "siblings/pdf/raster/ByteSource.h"

#include <array>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// The ASCII85Decode filter: groups of five characters from `!` to `u` make four bytes, `z` four
// zero bytes, `~>` ends the data (a last group of two to four characters makes one byte fewer),
// white space is skipped; anything else, or a group worth 2^32 or more, is damage.
class Ascii85Source final : public ByteSource {
public:
    explicit Ascii85Source(ByteSource& below) : input_(below) {}
    size_t Read(std::span<uint8_t> out) override;

private:
    // Takes the text up to the first byte that needs a look of its own; false to stop.
    bool DecodeSome(std::span<uint8_t> out, size_t& done);
    bool EmitGroup(size_t chars);

    SourceInput input_;
    std::array<uint8_t, 5> group_{};
    size_t groupChars_ = 0;
    bool tilde_ = false;
    // Bytes of a decoded group that did not fit the caller's span.
    std::array<uint8_t, 4> held_{};
    size_t heldPos_ = 0;
    size_t heldEnd_ = 0;
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
