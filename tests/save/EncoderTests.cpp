// The ASCII85 and RunLength encoders, held to decoders written here from the format's rules.

#include "format/Ascii85Encode.h"
#include "format/RunLengthEncode.h"

#include "Ascii85Decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace PixmoraTest {
namespace {

using namespace Pixmora::Kernel::Codecs;
using Bytes = std::vector<uint8_t>;

// A length byte below 128 is followed by length + 1 literal bytes, so 2 copies three. One above
// 128 repeats the next byte 257 - length times, so 255 gives two and 129 gives 128. The value 128
// ends the data, and so does the end of the input.
Bytes DecodeRunLength(const Bytes& in) {
    Bytes out;
    for (size_t i = 0; i < in.size();) {
        const uint8_t length = in[i++];
        if (length < 128) {
            out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(i),
                       in.begin() + static_cast<std::ptrdiff_t>(i + length + 1));
            i += length + 1;
        } else if (length > 128) {
            out.insert(out.end(), 257 - length, in[i++]);
        } else {
            break;
        }
    }
    return out;
}

struct Sample {
    const char* name;
    Bytes bytes;
};

std::vector<Sample> Samples() {
    // The fixed seed gives the same noise on each run. 1001 bytes are 250 groups of four and one
    // byte over, so ASCII85 has to finish a partial group.
    std::mt19937 random(7);
    Bytes noise(1001);
    for (uint8_t& b : noise) {
        b = static_cast<uint8_t>(random());
    }
    Bytes runs;
    // The lengths lie on both sides of the 128-byte limit. The byte value is the length cut to 8
    // bits, so 256 gives 0 and 257 gives 1; neighbouring runs still differ and do not merge.
    for (size_t length : {1, 2, 3, 127, 128, 129, 130, 256, 257, 2, 1}) {
        runs.insert(runs.end(), length, static_cast<uint8_t>(length));
    }
    return {
        {"empty", {}},
        {"one byte", {0x41}},
        {"three bytes", {0, 0, 0}},
        {"four zeros", {0, 0, 0, 0}},
        {"five bytes ending in zeros", {0xFF, 0xFF, 0xFF, 0xFF, 0}},
        {"all ones", Bytes(4, 0xFF)},
        {"zeros and noise",
         [&] {
             Bytes b(37, 0);
             b.insert(b.end(), noise.begin(), noise.begin() + 50);
             return b;
         }()},
        {"noise", noise},
        {"runs at the length limits", runs},
    };
}

TEST(Ascii85Encode, DecodesToTheInputInAnyPiecesWithShortLines) {
    for (const Sample& s : Samples()) {
        // Pieces of 1 and 3 end inside a four-byte group, so the encoder must carry bytes between
        // calls. The last size passes the whole sample at once.
        for (size_t piece : {size_t{1}, size_t{3}, size_t{64}, s.bytes.size() + 1}) {
            Ascii85Encoder encoder;
            std::string text(Ascii85Encoder::MaxOutput(s.bytes.size()) + Ascii85Encoder::FINISH_MAX,
                             '\0');
            size_t n = 0;
            for (size_t at = 0; at < s.bytes.size(); at += piece) {
                const size_t take = std::min(piece, s.bytes.size() - at);
                n += encoder.Encode(s.bytes.data() + at, take, text.data() + n);
            }
            n += encoder.Finish(text.data() + n);
            ASSERT_LE(n, text.size()) << s.name;
            text.resize(n);
            EXPECT_EQ(DecodeAscii85(text), s.bytes) << s.name << ", pieces of " << piece;
            EXPECT_EQ(text.substr(text.size() - 4), "~>\r\n") << s.name;
            // Measures each line without its CR LF, then goes on after it.
            for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
                 start = end + 2) {
                EXPECT_LE(end - start, EPS_A85_LINE_LENGTH) << s.name;
            }
        }
    }
}

TEST(RunLengthEncode, DecodesToTheInputWithinItsBound) {
    for (const Sample& s : Samples()) {
        Bytes out(EpsRunLengthMaxOutput(s.bytes.size()));
        const size_t n = EpsRunLengthEncode(s.bytes.data(), s.bytes.size(), out.data());
        ASSERT_LE(n, out.size()) << s.name;
        out.resize(n);
        EXPECT_EQ(DecodeRunLength(out), s.bytes) << s.name;
    }
    // A run is two bytes however long, up to 128.
    Bytes run(128, 9), out(EpsRunLengthMaxOutput(128));
    // By the decoder's rule the two bytes are 129 and 9, as 257 - 129 is 128. That leaves no room
    // for an end marker.
    EXPECT_EQ(EpsRunLengthEncode(run.data(), run.size(), out.data()), 2u);
}

} // namespace
} // namespace PixmoraTest
