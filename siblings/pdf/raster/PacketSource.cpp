#include "siblings/pdf/raster/PacketSource.h"

#include <algorithm>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

namespace {

// Enough packets at a time that the per-piece work is small beside the decoding.
constexpr size_t kPieceBytes = 64 * 1024;
// The longest run a packet gives: a count byte of 255, 256 pixels of three bytes.
constexpr size_t kMaxRunBytes = 256 * 3;

int DigitOf(uint8_t c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const int lower = c | 0x20;
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

} // namespace

PacketParser::PacketParser(const PacketRule& rule)
    : rule_(rule), fieldBytes_((rule.indexed ? 1 : 3) + (rule.runLength ? 1 : 0)) {}

PacketParser::Result PacketParser::Next(const uint8_t* text, size_t length, size_t& consumed,
                                        Packet& packet) {
    size_t i = 0;
    while (have_ < fieldBytes_) {
        if (i == length) {
            consumed = i;
            return Result::NeedText;
        }
        const int v = DigitOf(text[i++]);
        if (v < 0) {
            continue;
        }
        if (high_ < 0) {
            high_ = v;
        } else {
            fields_[have_++] = static_cast<uint8_t>(high_ << 4 | v);
            high_ = -1;
        }
    }
    consumed = i;
    have_ = 0;
    size_t at = 0;
    if (rule_.indexed) {
        const size_t offset = size_t{fields_[0]} * 3;
        if (offset + 3 > rule_.colormap.size()) {
            return Result::BadIndex;
        }
        packet.color = {rule_.colormap[offset], rule_.colormap[offset + 1],
                        rule_.colormap[offset + 2]};
        at = 1;
    } else {
        packet.color = {fields_[0], fields_[1], fields_[2]};
        at = 3;
    }
    packet.pixels = rule_.runLength ? uint32_t{fields_[at]} + 1 : 1;
    return Result::Packet;
}

PacketSource::PacketSource(ByteSource& below, const PacketRule& rule, uint64_t total)
    : input_(below), parser_(rule), left_(total), piece_(kPieceBytes + kMaxRunBytes) {}

bool PacketSource::NextPiece() {
    if (left_ == 0) {
        Stop(SourceStatus::End);
        return false;
    }
    size_t filled = 0;
    while (filled < kPieceBytes && filled < left_) {
        if (!input_.Refill()) {
            if (filled == 0) {
                Stop(input_.BelowStatus());
                return false;
            }
            break;
        }
        size_t consumed = 0;
        Packet packet;
        const PacketParser::Result r =
            parser_.Next(input_.Data(), input_.Available(), consumed, packet);
        input_.Consume(consumed);
        if (r == PacketParser::Result::NeedText) {
            continue;
        }
        if (r == PacketParser::Result::BadIndex) {
            Stop(SourceStatus::Damaged);
            if (filled == 0) {
                return false;
            }
            break;
        }
        for (uint32_t p = 0; p < packet.pixels; ++p) {
            piece_[filled++] = packet.color[0];
            piece_[filled++] = packet.color[1];
            piece_[filled++] = packet.color[2];
        }
    }
    // The last packet's run may pass the image's end: the interpreter drops the rest.
    const size_t kept = static_cast<size_t>(std::min<uint64_t>(filled, left_));
    left_ -= kept;
    Hold(piece_.data(), kept);
    return true;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
