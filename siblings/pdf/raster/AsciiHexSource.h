#pragma once

#include "siblings/pdf/raster/ByteSource.h"
#include "siblings/pdf/raster/HexText.h"

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// Hexadecimal text decoded. As the ASCIIHexDecode filter: white space skipped, `>` ends the data,
// any other byte is damage. As the strings that readhexstring fills (HexRule::String): every
// byte that is not a digit is skipped and only the text's end ends the data. A filter's text
// that ends (without `>`) on an odd digit never ends: that digit's byte follows forever.
class AsciiHexSource final : public ByteSource {
public:
    explicit AsciiHexSource(ByteSource& below, HexRule rule = HexRule::Filter)
        : input_(below), rule_(rule) {}
    size_t Read(std::span<uint8_t> out) override;

private:
    SourceInput input_;
    HexRule rule_;
    HexPending pending_;
    bool repeating_ = false; // the text ended on an odd digit: its byte, again and again
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
