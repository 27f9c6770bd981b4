// The raster decoder's byte sources one at a time and chained: each filter against data made by
// an encoder (zlib's own for Flate, libjpeg's for DCT), the data ending early and damaged, and
// the vector paths held to the byte-at-a-time ones.

#include "RasterTestSupport.h"
#include "tests/support/JpegData.h"
#include "tests/support/TempDir.h"

#include "siblings/pdf/raster/Ascii85Source.h"
#include "siblings/pdf/raster/AsciiHexSource.h"
#include "siblings/pdf/raster/DctSource.h"
#include "siblings/pdf/raster/FileSource.h"
#include "siblings/pdf/raster/FlateSource.h"
#include "siblings/pdf/raster/HexText.h"
#include "siblings/pdf/raster/LzwSource.h"
#include "siblings/pdf/raster/PredictorSource.h"
#include "siblings/pdf/raster/RunLengthSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>

namespace Pixmora::Kernel::Testing {
namespace {

using Testing::PrintTo;
using Maker = std::function<std::unique_ptr<ByteSource>(ByteSource&)>;

// The maker borrows the source it is given, so whatever lies below must outlive the filter built
// on it. Callers declare the memory source first and the filter after it, which also destroys them
// in the right order.
Maker HexFilter() {
    return [](ByteSource& b) { return std::make_unique<AsciiHexSource>(b); };
}
// The String rule skips anything that is not a digit, the > included, and runs to the end of its
// text: 41x4>2%\n43 gives ABC. Under the Filter rule the x would be damage and the > would be the
// end.
Maker HexStrings() {
    return [](ByteSource& b) { return std::make_unique<AsciiHexSource>(b, HexRule::String); };
}
Maker A85() {
    return [](ByteSource& b) { return std::make_unique<Ascii85Source>(b); };
}
Maker RunLength() {
    return [](ByteSource& b) { return std::make_unique<RunLengthSource>(b); };
}
// `early` must match the value the encoder was given: with 1 the code width grows one code sooner
// than with 0, and a mismatch would shift the bits from the first change of width on.
Maker Lzw(int early) {
    return [early](ByteSource& b) { return std::make_unique<LzwSource>(b, early); };
}
Maker Flate() {
    return [](ByteSource& b) { return std::make_unique<FlateSource>(b); };
}

struct Decoded {
    std::vector<uint8_t> bytes;
    SourceStatus status;
};

// The status is taken after the last read, because an end or damage comes to light by reading.
// ReadAll stops at the first read that gives less than `piece`, so a filter that returned short in
// mid-stream would lose the rest here and fail the comparison.
Decoded DecodeWith(const Maker& make, const std::vector<uint8_t>& input, size_t piece = 4096) {
    MemorySource below(input);
    const std::unique_ptr<ByteSource> source = make(below);
    Decoded d;
    d.bytes = ReadAll(*source, piece);
    d.status = source->Status();
    return d;
}

// ---- The file itself.

struct FileCase {
    const char* what;
    // Stands directly after the operator's token. At most one white-space character of it, or one
    // CR LF pair, is dropped; the rest must come out as `data`.
    const char* text;
    const char* data;
};

class FileSourceTest : public testing::TestWithParam<FileCase> {};

TEST_P(FileSourceTest, SkipsTheOneWhiteSpaceAfterTheToken) {
    const FileCase& c = GetParam();
    const std::string prefix = "junk image";
    PlanFile file(Text(prefix + c.text));
    auto reader = file.Reader();
    // The offset is that of the first byte after the token, 10 for "junk image". The source has to
    // decide there what to skip, and reads of 3 bytes make it keep that decision across calls.
    FileSource source(reader, prefix.size());
    const std::vector<uint8_t> got = ReadAll(source, 3);
    EXPECT_EQ(std::string(got.begin(), got.end()), c.data);
    EXPECT_EQ(source.Status(), SourceStatus::End);
}

const FileCase kFileCases[] = {
    {"a space", " \nAB", "\nAB"},
    {"a line feed", "\n\nAB", "\nAB"},
    {"CR LF counts as one", "\r\n\nAB", "\nAB"},
    {"a lone CR", "\r\rAB", "\rAB"},
    {"a delimiter is data", "{AB", "{AB"},
    {"nothing after the token", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Raster, FileSourceTest, testing::ValuesIn(kFileCases));

TEST(RasterFileSource, CrLfSplitAcrossBlocks) {
    // The block size is 64 KiB: a CR as the block's last byte needs the next block's LF.
    const size_t block = 64 * 1024;
    // Puts the CR at offset 65535, the LF at 65536 and the X at 65537. A source that looked for
    // the LF in the first block alone would give the LF as data before the X.
    std::vector<uint8_t> bytes(block - 1, 'j');
    bytes.push_back('\r');
    bytes.push_back('\n');
    bytes.push_back('X');
    PlanFile file(bytes);
    auto reader = file.Reader();
    FileSource source(reader, block - 1);
    EXPECT_EQ(ReadAll(source), Text("X"));
}

TEST(RasterFileSource, AnyPiecesGiveTheSameBytes) {
    // Reads smaller and larger than the block, which large ones bypass, after the token's
    // white space, and a piece that ends in the middle of a block before a large one.
    const std::vector<uint8_t> data = Pattern(300000, 5);
    PlanFile file(Concat(Text("junk image\r\n"), data));
    for (size_t piece : {size_t{1000}, size_t{1} << 16, size_t{1} << 20}) {
        // A new reader and source for each size, so that each run starts again at the token.
        auto reader = file.Reader();
        FileSource source(reader, 10);
        std::vector<uint8_t> got(100);
        // These 100 bytes leave the source inside a block. The 1 MiB piece that follows has to
        // take what is left of that block before it reads on, or bytes would be lost or given
        // twice.
        ASSERT_EQ(source.Read(got), got.size());
        const std::vector<uint8_t> rest = ReadAll(source, piece);
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(got, data) << "pieces of " << piece;
        EXPECT_EQ(source.Status(), SourceStatus::End) << "pieces of " << piece;
    }
}

// ---- Each filter against its encoder, whole and asked for in odd pieces.

struct RoundTrip {
    // The cut-stream test compares this text with "ASCIIHex" and "Flate" to choose its
    // expectations, so in that table it is more than a label for failures.
    const char* what;
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> encode;
    Maker make;
};

class FilterRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(FilterRoundTrip, DecodesWhatTheEncoderMade) {
    const RoundTrip& c = GetParam();
    const std::vector<uint8_t> plain = Pattern(150000);
    const std::vector<uint8_t> coded = c.encode(plain);
    // One byte at a time makes a filter stop inside runs, groups and matches and resume there.
    // 200000 is more than the 150000 bytes of data, so there a single read must give the whole of
    // it.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, size_t{200000}}) {
        const Decoded d = DecodeWith(c.make, coded, piece);
        EXPECT_EQ(d.bytes, plain) << "pieces of " << piece;
        EXPECT_EQ(d.status, SourceStatus::End) << "pieces of " << piece;
    }
}

// Encoder and filter must agree on their settings in each row: the early-change value for LZW, and
// for readhexstring an empty end mark, since the String rule knows none. Lines of 71 rather than
// an even length put the two digits of a byte on different lines.
const RoundTrip kRoundTrips[] = {
    {"ASCIIHex", [](const auto& b) { return HexText(b); }, HexFilter()},
    {"ASCIIHex, odd line lengths", [](const auto& b) { return HexText(b, 71); }, HexFilter()},
    {"readhexstring", [](const auto& b) { return HexText(b, 78, ""); }, HexStrings()},
    {"ASCII85", [](const auto& b) { return Ascii85Text(b); }, A85()},
    {"RunLength", [](const auto& b) { return RunLengthData(b); }, RunLength()},
    {"LZW, early change", [](const auto& b) { return LzwData(b, 1); }, Lzw(1)},
    {"LZW, late change", [](const auto& b) { return LzwData(b, 0); }, Lzw(0)},
    {"Flate from zlib's compress", [](const auto& b) { return Deflated(b); }, Flate()},
};

INSTANTIATE_TEST_SUITE_P(Raster, FilterRoundTrip, testing::ValuesIn(kRoundTrips));

// ---- Known streams, their ends and their damage.

struct KnownCase {
    const char* what;
    Maker make;
    std::vector<uint8_t> input;
    // What must come out before the status is reached. Damage does not withdraw bytes already
    // decoded: 4142x43> still gives AB.
    std::vector<uint8_t> output;
    SourceStatus status;
};

class KnownStream : public testing::TestWithParam<KnownCase> {};

TEST_P(KnownStream, GivesItsBytesAndStatus) {
    const KnownCase& c = GetParam();
    for (size_t piece : {size_t{1}, size_t{4096}}) {
        const Decoded d = DecodeWith(c.make, c.input, piece);
        EXPECT_EQ(d.bytes, c.output) << "pieces of " << piece;
        EXPECT_EQ(d.status, c.status) << "pieces of " << piece;
    }
}

// Lets a table mix numbers and characters in one list. Each value keeps its low 8 bits.
std::vector<uint8_t> B(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int x : v) {
        out.push_back(static_cast<uint8_t>(x));
    }
    return out;
}

// `keep` must not exceed the size, since resize would then add zeros instead of cutting.
std::vector<uint8_t> Truncated(std::vector<uint8_t> v, size_t keep) {
    v.resize(keep);
    return v;
}

const std::vector<uint8_t> kPlain = Pattern(5000, 7);

// Some rows traced. s8W-" is 82, 23, 54, 12, 1 in base 85, which is 4294967296, one more than four
// bytes hold. A short ASCII85 group of n characters gives n - 1 bytes, so Bla gives two and a lone
// B none. In RunLength 2 copies three literals, 253 repeats 257 - 253 = 4 times, and 128 ends the
// data before 0, q. The LZW example is the 9-bit codes 256, 45, 258, 258, 65, 259, 66, 257; in the
// row after it the third code is 263, while 258 is the next one free.
const KnownCase kKnownCases[] = {
    {"hex: both cases, white space, text after the end", HexFilter(),
     Text("48 65\t6C\r\n6c 6F>4142"), Text("Hello"), SourceStatus::End},
    {"hex: an odd digit before the end is followed by 0", HexFilter(), Text("414>"), Text("A@"),
     SourceStatus::End},
    {"hex: text ending without the mark", HexFilter(), Text("4142"), Text("AB"), SourceStatus::End},
    {"hex: a byte that is not a digit", HexFilter(), Text("4142x43>"), Text("AB"),
     SourceStatus::Damaged},
    {"readhexstring skips what is not a digit", HexStrings(), Text("41x4>2%\n43"), Text("ABC"),
     SourceStatus::End},
    {"ASCII85: a group", A85(), Text("9jqo^~>"), Text("Man "), SourceStatus::End},
    {"ASCII85: z and a short last group", A85(), Text("z9jqo^Bla~>"),
     Concat(B({0, 0, 0, 0}), Text("Man is")), SourceStatus::End},
    {"ASCII85: white space inside groups and before >", A85(), Text("9j\nqo ^~ >"), Text("Man "),
     SourceStatus::End},
    {"ASCII85: text ending without the mark", A85(), Text("9jqo^Bla"), Text("Man is"),
     SourceStatus::End},
    {"ASCII85: a group worth 2^32", A85(), Text("s8W-\"~>"), {}, SourceStatus::Damaged},
    {"ASCII85: z inside a group", A85(), Text("9jzqo^~>"), {}, SourceStatus::Damaged},
    {"ASCII85: a last group of one", A85(), Text("9jqo^B~>"), Text("Man "), SourceStatus::Damaged},
    // At the end of the text, as at the end mark.
    {"ASCII85: text ending in a group of one", A85(), Text("9jqo^B"), Text("Man "),
     SourceStatus::Damaged},
    {"ASCII85: text ending in a ~ without its >", A85(), Text("9jqo^~"), Text("Man "),
     SourceStatus::Damaged},
    {"ASCII85: a character out of range", A85(), Text("9jqo^{~>"), Text("Man "),
     SourceStatus::Damaged},
    {"RunLength: literal, repeat, end", RunLength(), B({2, 'a', 'b', 'c', 253, 'x', 128, 0, 'q'}),
     Text("abcxxxx"), SourceStatus::End},
    // pnmtops' procedure reads its records so: 257 - 128 copies.
    {"RunLength without an end mark: 128 repeats 129 times",
     [](ByteSource& b) { return std::make_unique<RunLengthSource>(b, false); },
     B({128, 'x', 0, 'y'}), Concat(std::vector<uint8_t>(129, 'x'), Text("y")), SourceStatus::End},
    {"RunLength: cut inside a literal", RunLength(), B({4, 'a', 'b'}), Text("ab"),
     SourceStatus::End},
    {"RunLength: cut before a repeat's byte", RunLength(), B({0, 'a', 250}), Text("a"),
     SourceStatus::End},
    {"LZW: the classic example", Lzw(1), B({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01}),
     Text("-----A---B"), SourceStatus::End},
    {"LZW: a code not yet defined", Lzw(1), B({0x80, 0x0B, 0x60, 0xFF, 0xF0}), Text("-"),
     SourceStatus::Damaged},
    {"Flate: damaged",
     Flate(),
     Concat(B({0x78, 0x9C}), Text("not a deflate stream at all")),
     {},
     SourceStatus::Damaged},
    {"Flate: not even a zlib header", Flate(), Text("hello"), {}, SourceStatus::Damaged},
    // A stream that does not reach its end is damage, once what it holds is given.
    {"Flate: nothing", Flate(), {}, {}, SourceStatus::Damaged},
    // Fifteen bytes from a match at the end of data cut short: all of them, however small the
    // reads.
    {"Flate: cut after a long match", Flate(), B({0x78, 0x9C, 0x6B, 0x6A, 0x42, 0x01}),
     std::vector<uint8_t>(15, 0x82), SourceStatus::Damaged},
};

INSTANTIATE_TEST_SUITE_P(Raster, KnownStream, testing::ValuesIn(kKnownCases));

// A cut stream gives a prefix of the data: the same encoders and filters as the round trips.
using CutCase = RoundTrip;

// A fixture of its own although the parameter type is the same: instantiating FilterRoundTrip with
// the cut table would run the round-trip test over it and leave this one without cases.
class CutStream : public testing::TestWithParam<CutCase> {};

TEST_P(CutStream, GivesAPrefixAndEnds) {
    const CutCase& c = GetParam();
    const std::vector<uint8_t> coded = c.encode(kPlain);
    // For ASCII85 the expected End holds as long as neither cut leaves a single character in the
    // last group, because that counts as damage. A change to kPlain, to the line length or to
    // these fractions can move a cut onto such a place.
    for (size_t keep : {coded.size() / 3, coded.size() * 2 / 3}) {
        // Hexadecimal text cut after an even number of digits (an odd one repeats, below).
        while (std::string(c.what) == "ASCIIHex" &&
               std::count_if(coded.begin(), coded.begin() + static_cast<ptrdiff_t>(keep),
                             [](uint8_t b) { return std::isxdigit(b) != 0; }) %
                       2 !=
                   0) {
            // A line break leaves the count as it is, so this may take more than one step; the
            // next digit makes the count even and ends the loop.
            ++keep;
        }
        const Decoded d = DecodeWith(c.make, Truncated(coded, keep));
        // Flate data marks its own end, so missing it is damage. The other filters take the end of
        // their input as the end of the data.
        EXPECT_EQ(d.status,
                  std::string(c.what) == "Flate" ? SourceStatus::Damaged : SourceStatus::End)
            << keep;
        ASSERT_LT(d.bytes.size(), kPlain.size()) << keep;
        // Also guards the subtraction below, which would wrap round on an empty result.
        ASSERT_GT(d.bytes.size(), 0u) << keep;
        const size_t last = d.bytes.size() - 1;
        EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.begin() + static_cast<ptrdiff_t>(last),
                               kPlain.begin()))
            << keep;
        EXPECT_EQ(d.bytes[last], kPlain[last]) << keep;
    }
}

// The interpreter's hexadecimal filter never gets past an odd digit at the end of its text: it
// gives that digit followed by 0 at every read, for as long as the image reads.
TEST(CutHexText, EndingOnAnOddDigitRepeatsItsByte) {
    // ReadAll is no use for this text: the reads never come back short, so it would run on to its
    // limit of 64 MiB.
    MemorySource below(Text("41 42\n4"));
    const std::unique_ptr<ByteSource> source = HexFilter()(below);
    std::vector<uint8_t> out(100000);
    EXPECT_EQ(source->Read(std::span<uint8_t>(out.data(), 3)), 3u);
    // Reads into the start of `out` again, over the 41 42 40 of the first read. That is why out[0]
    // is 0x40 below and not 0x41.
    EXPECT_EQ(source->Read(out), out.size());
    EXPECT_EQ(source->Status(), SourceStatus::Ok);
    EXPECT_EQ(out[0], 0x40);
    EXPECT_EQ(out.back(), 0x40);
    // At the end mark, the digit counts once.
    MemorySource marked(Text("41 42\n4>"));
    EXPECT_EQ(ReadAll(*HexFilter()(marked), 7), Text("AB@"));
}

// The names "ASCIIHex" and "Flate" must stay as they are. Renamed, the first would lose the step
// to an even digit count and the second would be expected to end without damage.
const CutCase kCutCases[] = {
    {"ASCIIHex", [](const auto& b) { return HexText(b); }, HexFilter()},
    {"ASCII85", [](const auto& b) { return Ascii85Text(b); }, A85()},
    {"RunLength", [](const auto& b) { return RunLengthData(b); }, RunLength()},
    {"LZW", [](const auto& b) { return LzwData(b, 1); }, Lzw(1)},
    {"Flate", [](const auto& b) { return Deflated(b); }, Flate()},
};

INSTANTIATE_TEST_SUITE_P(Raster, CutStream, testing::ValuesIn(kCutCases));

// ---- The vector path of the hexadecimal text against the byte loop.

TEST(RasterHexText, VectorPathMatchesTheByteLoop) {
    uint32_t x = 99;
    auto next = [&]() {
        // A fixed start value makes each run the same, so a failing round can be repeated. The low
        // bits of such a generator repeat after short periods, hence the shift.
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    };
    const char* alphabet = "0123456789abcdefABCDEF0123456789 \n\r\t";
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> text(next() % 700);
        for (uint8_t& c : text) {
            const uint32_t r = next();
            // About one byte in fifty is arbitrary, so damage and end marks turn up at varied
            // places. The remainder of 37 takes in the literal's closing NUL besides its 36
            // characters, so byte 0 occurs as well.
            c = r % 50 == 0 ? static_cast<uint8_t>(r >> 8) : static_cast<uint8_t>(alphabet[r % 37]);
        }
        for (HexRule rule : {HexRule::Filter, HexRule::String}) {
            // Between 1 and 400 bytes of room against up to 350 decoded ones, so some rounds stop
            // because the output is full and others because the text is used up. The buffers have
            // 16 bytes beyond the room, and what lies past `produced` is not compared.
            const size_t room = 1 + next() % 400;
            std::vector<uint8_t> a(room + 16);
            std::vector<uint8_t> b(room + 16);
            HexPending pa;
            HexPending pb;
            const HexStep sa = DecodeHexText(text.data(), text.size(), a.data(), room, rule, pa);
            const HexStep sb =
                DecodeHexTextScalar(text.data(), text.size(), b.data(), room, rule, pb);
            ASSERT_EQ(sa.consumed, sb.consumed) << round;
            ASSERT_EQ(sa.produced, sb.produced) << round;
            ASSERT_EQ(sa.ended, sb.ended) << round;
            ASSERT_EQ(sa.damaged, sb.damaged) << round;
            // The state left behind has to agree as well as the output, or a following call would
            // continue differently after the two paths.
            ASSERT_EQ(pa.odd, pb.odd) << round;
            ASSERT_TRUE(
                std::equal(a.begin(), a.begin() + static_cast<ptrdiff_t>(sa.produced), b.begin()))
                << round;
        }
    }
}

TEST(RasterHexText, CountsEveryDigitAndNothingElse) {
    // Every byte value at every alignment, so that each 16-byte step meets each byte, and more
    // than the 255 steps a byte lane counts before it is summed.
    std::vector<uint8_t> text;
    // 20 rounds of 256 make 5120 bytes, or 320 steps of 16, which is past 255 even from the last
    // starting offset. As 7 is odd, c * 7 meets each byte value once a round, and `round` shifts
    // where it falls.
    for (int round = 0; round < 20; ++round) {
        for (int c = 0; c < 256; ++c) {
            text.push_back(static_cast<uint8_t>((c * 7 + round) & 0xFF));
        }
    }
    for (size_t from = 0; from < 17; ++from) {
        size_t expected = 0;
        for (size_t i = from; i < text.size(); ++i) {
            expected += std::isxdigit(text[i]) != 0 ? 1 : 0;
        }
        EXPECT_EQ(CountHexDigits(text.data() + from, text.size() - from), expected) << from;
    }
}

// ---- Flate: a bomb costs the bytes asked for.

TEST(RasterFlate, ABombGivesOnlyWhatIsAskedFor) {
    const std::vector<uint8_t> bomb = Deflated(std::vector<uint8_t>(size_t{64} << 20, 0));
    MemorySource below(bomb);
    FlateSource flate(below);
    // Filled with ones, so that the zeros compared below must have been written by the read.
    std::vector<uint8_t> out(1000, 1);
    EXPECT_EQ(flate.Read(out), out.size());
    EXPECT_EQ(out, std::vector<uint8_t>(1000, 0));
    // Ok and not End: 1000 bytes of 64 MiB have been given, and the stream has more.
    EXPECT_EQ(flate.Status(), SourceStatus::Ok);
}

// ---- Where each compressed stream ends: the bytes its filter used, whatever follows.

TEST(RasterFilters, CountTheBytesTheyUsedToTheirEnd) {
    const std::vector<uint8_t> plain = {1, 2, 2, 2, 2, 2, 3, 4, 5, 5, 5, 5, 6};
    const std::vector<uint8_t> tail = {'s', 'h', 'o', 'w', 'p', 'a', 'g', 'e', '\n'};
    const std::function<std::unique_ptr<ByteSource>(ByteSource&)> kinds[] = {
        [](ByteSource& b) { return std::make_unique<FlateSource>(b); },
        [](ByteSource& b) { return std::make_unique<RunLengthSource>(b); },
        [](ByteSource& b) { return std::make_unique<LzwSource>(b, 1); },
    };
    const std::vector<uint8_t> encoded[] = {Deflated(plain), RunLengthData(plain),
                                            LzwData(plain, 1)};
    for (size_t k = 0; k < std::size(kinds); ++k) {
        std::vector<uint8_t> input = encoded[k];
        input.insert(input.end(), tail.begin(), tail.end());
        MemorySource below(input);
        const auto filter = kinds[k](below);
        // More room than the 13 bytes of data, so the filter has to go on to its end mark within
        // this one read. Were the room exactly 13, it could return before meeting it.
        std::vector<uint8_t> out(64);
        EXPECT_EQ(filter->Read(out), plain.size()) << k;
        EXPECT_EQ(filter->Status(), SourceStatus::End) << k;
        // The filter may have fetched part of the tail from below, but that must not be counted.
        // What belongs to the stream after its last data byte does count, such as zlib's checksum
        // or LZW's end code.
        EXPECT_EQ(filter->InputUsed(), encoded[k].size()) << k;
    }
}

// ---- Predictors, against their forward filters.

std::vector<uint8_t> PngEncoded(const std::vector<uint8_t>& plain, size_t rowBytes, size_t bpp) {
    std::vector<uint8_t> out;
    // PNG takes the row above the first one as zeros.
    std::vector<uint8_t> up(rowBytes, 0);
    // `plain` must be a whole number of rows; a partial last row would be read past its end.
    for (size_t r = 0; r * rowBytes < plain.size(); ++r) {
        const uint8_t* row = plain.data() + r * rowBytes;
        // Successive rows take the types None, Sub, Up, Average and Paeth in turn, so five rows
        // are enough to meet each of them.
        const auto type = static_cast<uint8_t>(r % 5);
        out.push_back(type);
        for (size_t i = 0; i < rowBytes; ++i) {
            // The neighbours are unfiltered bytes one whole pixel back, not one byte, and count as
            // 0 in the first pixel of a row.
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = up[i];
            const int c = i >= bpp ? up[i - bpp] : 0;
            int pred = 0;
            switch (type) {
            case 1:
                pred = a;
                break;
            case 2:
                pred = b;
                break;
            case 3:
                // Summed as int, without wrapping at 8 bits: 200 and 100 predict 150, not 22.
                pred = (a + b) / 2;
                break;
            case 4: {
                const int p = a + b - c;
                const int pa = std::abs(p - a);
                const int pb = std::abs(p - b);
                const int pc = std::abs(p - c);
                // The order of the comparisons settles ties, a before b before c, and the decoder
                // must do the same. With a = 11, b = 8, c = 10, p is 9 and the distances are 2, 1
                // and 1, so b is chosen.
                pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default:
                break;
            }
            // Kept modulo 256: 5 less a prediction of 10 is stored as 251, and 251 + 10 gives 5
            // again.
            out.push_back(static_cast<uint8_t>(row[i] - pred));
        }
        std::copy_n(row, rowBytes, up.begin());
    }
    return out;
}

// TIFF differencing of 8-bit or 16-bit samples, `colors` a pixel.
std::vector<uint8_t> TiffEncoded(const std::vector<uint8_t>& plain, size_t rowBytes, int colors,
                                 int bits) {
    // Starting from a copy leaves the first pixel of each row as it is, since the loop below
    // begins one pixel in.
    std::vector<uint8_t> out = plain;
    // `bits` must be 8 or 16. Anything below 8 gives a sample of 0 bytes, and the inner loop would
    // not advance.
    const size_t sampleBytes = size_t(bits / 8);
    const size_t step = size_t(colors) * sampleBytes;
    for (size_t r = 0; r * rowBytes < plain.size(); ++r) {
        const uint8_t* in = plain.data() + r * rowBytes;
        uint8_t* o = out.data() + r * rowBytes;
        for (size_t i = step; i + sampleBytes <= rowBytes; i += sampleBytes) {
            if (bits == 8) {
                o[i] = static_cast<uint8_t>(in[i] - in[i - step]);
            } else {
                // The difference is taken over the whole big-endian sample so that borrows cross
                // its bytes: 0x0100 less 0x0001 is stored as 00 FF, where byte by byte it would be
                // 01 FF.
                const unsigned v = (unsigned(in[i]) << 8 | in[i + 1]) -
                                   (unsigned(in[i - step]) << 8 | in[i - step + 1]);
                o[i] = static_cast<uint8_t>(v >> 8);
                o[i + 1] = static_cast<uint8_t>(v);
            }
        }
    }
    return out;
}

struct PredictorCase {
    const char* what;
    // 2 is TIFF differencing; 10 and above are the PNG predictors.
    int predictor;
    int colors;
    int bits;
    int columns;
};

class Predictor : public testing::TestWithParam<PredictorCase> {};

TEST_P(Predictor, UndoesItsForwardFilterUnderFlate) {
    const PredictorCase& c = GetParam();
    FilterStep step;
    step.kind = FilterKind::Flate;
    step.predictor = c.predictor;
    step.colors = c.colors;
    step.bitsPerComponent = c.bits;
    step.columns = c.columns;
    const size_t rowBytes = PredictorSource::RowBytesOf(step);
    // With rows of 0 bytes the data would be empty, and the comparison would pass without decoding
    // anything.
    ASSERT_GT(rowBytes, 0u);
    const std::vector<uint8_t> plain = Pattern(rowBytes * 37, 3);
    // Samples smaller than a byte still predict from the byte before: one colour of 1 bit gives 1
    // / 8 = 0, raised to 1. Three colours of 16 bits give 6.
    const size_t bpp = std::max<size_t>(1, size_t(c.colors * c.bits / 8));
    // The PNG cases share one encoder whatever their number, because each row names its own type.
    // 10, 11, 12 and 15 must therefore all decode the same mixture.
    const std::vector<uint8_t> filtered = c.predictor >= 10
                                              ? PngEncoded(plain, rowBytes, bpp)
                                              : TiffEncoded(plain, rowBytes, c.colors, c.bits);
    MemorySource below(Deflated(filtered));
    FlateSource flate(below);
    PredictorSource predictor(flate, step);
    // No row length in the table is a multiple of 13, so reads end inside rows and the predictor
    // must carry the rest of a row over.
    EXPECT_EQ(ReadAll(predictor, 13), plain);
    EXPECT_EQ(predictor.Status(), SourceStatus::End);
}

const PredictorCase kPredictorCases[] = {
    {"PNG, grey", 15, 1, 8, 33},  {"PNG, RGB", 10, 3, 8, 21}, {"PNG, 16-bit RGB", 12, 3, 16, 9},
    {"PNG, 1-bit", 11, 1, 1, 45}, {"TIFF, RGB", 2, 3, 8, 21}, {"TIFF, 16-bit CMYK", 2, 4, 16, 7},
};

INSTANTIATE_TEST_SUITE_P(Raster, Predictor, testing::ValuesIn(kPredictorCases));

// Two samples share a byte, so a carry must not leave its own half. The last sum is 3 + 14 = 17,
// kept as 1; with the carry let through, 0x31 would become 0x41.
TEST(RasterPredictor, TiffOnFourBitSamplesWrapsWithinTheSample) {
    FilterStep step;
    step.predictor = 2;
    step.bitsPerComponent = 4;
    step.columns = 4;
    // Differences 3, +1, -1 (15), +14: samples 3, 4, 3, 1 (mod 16).
    MemorySource below(B({0x31, 0xFE}));
    PredictorSource predictor(below, step);
    EXPECT_EQ(ReadAll(predictor), B({0x34, 0x31}));
}

// Each row is a type byte and two bytes of data. PNG defines types 0 to 4, so the 7 stops the
// second row, while the first one is still given.
TEST(RasterPredictor, UnknownPngTypeIsDamage) {
    FilterStep step;
    step.predictor = 10;
    step.columns = 2;
    MemorySource below(B({0, 1, 2, 7, 1, 2}));
    PredictorSource predictor(below, step);
    EXPECT_EQ(ReadAll(predictor), B({1, 2}));
    EXPECT_EQ(predictor.Status(), SourceStatus::Damaged);
}

// ---- DCT: libjpeg's encoding, decoded here and by libjpeg itself.

// libjpeg's streams at quality 85, and libjpeg's own decoding of them.
constexpr int kQuality = 85;
using Pixmora::Tests::JpegOf;
using Pixmora::Tests::LibjpegDecoded;

struct DctCase {
    const char* what;
    int components;
    J_COLOR_SPACE space;
    bool progressive;
};

class Dct : public testing::TestWithParam<DctCase> {};

TEST_P(Dct, DecodesAsLibjpegDoes) {
    const DctCase& c = GetParam();
    // Neither side is a multiple of 8, so the last blocks across and down are partly outside the
    // picture and must be cropped.
    const int w = 67;
    const int h = 45;
    const std::vector<uint8_t> pixels = Pattern(size_t(w * h * c.components), 5);
    const std::vector<uint8_t> jpeg =
        JpegOf(pixels, w, h, c.components, c.space, kQuality, c.progressive);
    MemorySource below(jpeg);
    DctSource dct(below, 1u << 20);
    // Held to libjpeg's decoding and not to `pixels`, because JPEG is lossy.
    EXPECT_EQ(ReadAll(dct, 1000), LibjpegDecoded(jpeg));
    EXPECT_EQ(dct.Status(), SourceStatus::End);
}

const DctCase kDctCases[] = {
    {"grey", 1, JCS_GRAYSCALE, false},
    {"RGB", 3, JCS_RGB, false},
    {"CMYK with the Adobe marker, samples as stored", 4, JCS_CMYK, false},
    {"progressive RGB", 3, JCS_RGB, true},
};

INSTANTIATE_TEST_SUITE_P(Raster, Dct, testing::ValuesIn(kDctCases));

TEST(RasterDct, CutStreamGivesLibjpegsPictureOfWhatArrived) {
    const int w = 64;
    const int h = 64;
    const std::vector<uint8_t> jpeg =
        JpegOf(Pattern(size_t(w * h * 3), 5), w, h, 3, JCS_RGB, kQuality);
    // Cuts every 301 bytes from a third of the stream on, so they fall at many different places in
    // the coded data.
    for (size_t keep = jpeg.size() / 3; keep < jpeg.size(); keep += 301) {
        const std::vector<uint8_t> cut = Truncated(jpeg, keep);
        MemorySource below(cut);
        DctSource dct(below, 1u << 20);
        EXPECT_EQ(ReadAll(dct, 1000), LibjpegDecoded(cut)) << "cut at " << keep;
        // A cut JPEG ends normally, unlike cut Flate data, since libjpeg fills in the part of the
        // picture that did not arrive.
        EXPECT_EQ(dct.Status(), SourceStatus::End);
    }
}

TEST(RasterDct, DamageAndLimits) {
    const std::vector<uint8_t> jpeg =
        JpegOf(Pattern(32 * 32, 2), 32, 32, 1, JCS_GRAYSCALE, kQuality);
    {
        // A start of image, then a frame header whose stated length of 3 is too short to hold a
        // frame's fields.
        MemorySource below(Concat(B({0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03}), Text("garbage")));
        DctSource dct(below, 1u << 20);
        EXPECT_TRUE(ReadAll(dct).empty());
        EXPECT_EQ(dct.Status(), SourceStatus::Damaged);
    }
    {
        MemorySource below(Text("not a JPEG stream"));
        DctSource dct(below, 1u << 20);
        EXPECT_TRUE(ReadAll(dct).empty());
        EXPECT_EQ(dct.Status(), SourceStatus::Damaged);
    }
    {
        // A JPEG past the pixel limit is refused before libjpeg allocates for it.
        MemorySource below(jpeg);
        // The limit is 1023 pixels for a picture of 1024, the smallest excess there can be.
        DctSource dct(below, 32 * 32 - 1);
        EXPECT_TRUE(ReadAll(dct).empty());
        EXPECT_EQ(dct.Status(), SourceStatus::Damaged);
    }
}

// ---- Chains, nearest the file first.

TEST(RasterChain, FiltersOverFilters) {
    const std::vector<uint8_t> plain = Pattern(40000, 11);
    {
        // The encoders nest the other way round from the filters: the outermost encoding is the
        // first one undone, by the filter nearest the file. Each filter refers to the one declared
        // before it, so the order of declaration matters.
        MemorySource file(Ascii85Text(Deflated(plain)));
        Ascii85Source a85(file);
        FlateSource flate(a85);
        EXPECT_EQ(ReadAll(flate, 999), plain);
    }
    {
        MemorySource file(HexText(RunLengthData(plain)));
        AsciiHexSource hex(file);
        RunLengthSource rle(hex);
        EXPECT_EQ(ReadAll(rle, 999), plain);
    }
    {
        // The unusual order: text made binary, compressed, then hex text again.
        MemorySource file(HexText(LzwData(Ascii85Text(plain), 1)));
        AsciiHexSource hex(file);
        LzwSource lzw(hex, 1);
        Ascii85Source a85(lzw);
        EXPECT_EQ(ReadAll(a85, 999), plain);
    }
    {
        const std::vector<uint8_t> pixels = Pattern(40 * 30 * 3, 4);
        const std::vector<uint8_t> jpeg = JpegOf(pixels, 40, 30, 3, JCS_RGB, kQuality);
        MemorySource file(Ascii85Text(jpeg));
        Ascii85Source a85(file);
        DctSource dct(a85, 1u << 20);
        // The JPEG filter must give the same picture when its input comes through another filter
        // as it gives from memory.
        EXPECT_EQ(ReadAll(dct, 999), LibjpegDecoded(jpeg));
    }
    {
        // Damage beneath reaches the top.
        MemorySource file(Text("4142zz>"));
        AsciiHexSource hex(file);
        RunLengthSource rle(hex);
        // The bytes do not matter here, but the read must come first, because the damage is met by
        // reading.
        ReadAll(rle);
        // The hex text yields 0x41 and 0x42 before the z. 0x41 asks for 66 literals and one
        // arrives; an ordinary end at that point would be End, so Damaged can come only from the
        // filter below.
        EXPECT_EQ(rle.Status(), SourceStatus::Damaged);
    }
}

} // namespace
} // namespace Pixmora::Kernel::Testing
