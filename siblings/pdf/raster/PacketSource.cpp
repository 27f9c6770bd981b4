/*
 * Turns hexadecimal text into runs of RGB pixels. The source refills its input, lets the parser
 * take one packet, drops the text that was consumed and writes the colour out once per pixel. The
 * parser keeps half-read packets between calls, so text may be split anywhere, even between the
 * two digits of a byte. A countdown of the bytes still owed ends the data.
 */
#include "siblings/pdf/raster/PacketSource.h"

#include <algorithm>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

namespace {

// Enough packets at a time that the per-piece work is small beside the decoding.
constexpr size_t kPieceBytes = 64 * 1024;
// The longest run a packet gives: a count byte of 255, 256 pixels of three bytes.
constexpr size_t kMaxRunBytes = 256 * 3;

// Each byte's value as a hexadecimal digit, or 0xFF for the bytes readhexstring skips.
constexpr std::array<uint8_t, 256> MakeDigits() {
    std::array<uint8_t, 256> t{};
    t.fill(0xFF);
    for (int c = '0'; c <= '9'; ++c) {
        t[c] = static_cast<uint8_t>(c - '0');
    }
    for (int c = 'a'; c <= 'f'; ++c) {
        t[c] = static_cast<uint8_t>(c - 'a' + 10);
        // Upper-case letters lie 32 below lower-case ones in ASCII, so 'A' also gives 10.
        t[c - 32] = static_cast<uint8_t>(c - 'a' + 10);
    }
    return t;
}

constexpr std::array<uint8_t, 256> kDigits = MakeDigits();

} // namespace

PacketParser::PacketParser(const PacketRule& rule)
    : rule_(rule), fieldBytes_((rule.indexed ? 1 : 3) + (rule.runLength ? 1 : 0)) {}

PacketParser::Result PacketParser::Next(const uint8_t* text, size_t length, size_t& consumed,
                                        Packet& packet) {
    size_t i = 0;
    // Most packets stand in the text as unbroken digits: taken whole.
    if (have_ == 0 && high_ < 0 && length >= 2 * fieldBytes_) {
        // Gathers the upper half of each looked-up value: a digit is at most 15 and leaves it
        // zero, while a skipped byte gives 0xFF. One test after the loop then covers the whole
        // packet.
        uint8_t bad = 0;
        for (size_t k = 0; k < fieldBytes_; ++k) {
            const uint8_t high = kDigits[text[2 * k]];
            const uint8_t low = kDigits[text[2 * k + 1]];
            bad |= static_cast<uint8_t>(high | low);
            fields_[k] = static_cast<uint8_t>(high << 4 | (low & 0x0F));
        }
        if ((bad & 0xF0) == 0) {
            i = 2 * fieldBytes_;
            have_ = fieldBytes_;
        }
    }
    // Runs from the start of the text if the quick attempt met a non-digit, overwriting its
    // fields, and not at all if it succeeded. A lone '4' at the end of the text stays in high_,
    // and an 'F' in the next call completes 0x4F.
    while (have_ < fieldBytes_) {
        if (i == length) {
            consumed = i;
            return Result::NeedText;
        }
        const uint8_t v = kDigits[text[i++]];
        if (v == 0xFF) {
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
        // Three bytes per entry: index 5 reads bytes 15 to 17, so the map must hold at least 18.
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
    // The count byte is one less than the run: 0 gives 1 pixel, 255 gives 256.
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
    // The size is tested only between packets, so a run may start just below kPieceBytes; the
    // extra kMaxRunBytes in piece_ takes its overshoot.
    while (filled < kPieceBytes && filled < left_) {
        if (!input_.Refill()) {
            if (filled == 0) {
                // The status below is passed on only when this call made no pixels; otherwise the
                // finished ones go out first.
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
    // With 6 bytes left and a run of 4 pixels, 12 bytes are made and 6 kept; left_ reaches 0 and
    // the next call ends the data.
    left_ -= kept;
    Hold(piece_.data(), kept);
    return true;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
