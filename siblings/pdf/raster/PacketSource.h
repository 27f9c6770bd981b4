#pragma once

#include "siblings/pdf/raster/ByteSource.h"
#include "siblings/pdf/raster/ImagePlan.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// One packet of a level-1 writer's packet procedure: the colour it answers and how many pixels.
struct Packet {
    std::array<uint8_t, 3> color{};
    uint32_t pixels = 1;
};

// Reads packets from hexadecimal text as the procedure's readhexstring calls do: every byte that
// is not a digit is skipped, two digits make a byte, and the bytes are dealt to the packet's
// fields in turn.
class PacketParser {
public:
    explicit PacketParser(const PacketRule& rule);

    enum class Result { Packet, NeedText, BadIndex };

    // Takes text from [text, text + length) until one packet is whole (Packet, with `consumed`
    // the bytes of text it took), the text is used up (NeedText: the part read waits for more),
    // or the index is past the colour map (BadIndex: the interpreter stops with a range error).
    Result Next(const uint8_t* text, size_t length, size_t& consumed, Packet& packet);

private:
    const PacketRule& rule_;
    size_t fieldBytes_;
    std::array<uint8_t, 4> fields_{};
    size_t have_ = 0;
    int high_ = -1;
};

// The bytes a packet procedure answers, call after call: the packets' colours, each repeated
// over its run. Reads the file's text from the data's start, and no packet past the one that
// completes `total` bytes: the interpreter stops calling the procedure there, and the text after
// it is the program's (whose letters a-f would read as more packets).
class PacketSource final : public PieceSource {
public:
    PacketSource(ByteSource& below, const PacketRule& rule, uint64_t total);

private:
    bool NextPiece() override;

    SourceInput input_;
    PacketParser parser_;
    uint64_t left_;
    std::vector<uint8_t> piece_;
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
