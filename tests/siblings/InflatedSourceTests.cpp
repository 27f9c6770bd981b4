// A Flate stream inflated whole must give what zlib gives as it streams: the bytes, the status
// and the bytes of input used, for streams that are whole, short, long, cut, damaged, beneath
// damaged text or with a window of their own.

#include "RasterTestSupport.h"

#include "siblings/pdf/raster/Ascii85Source.h"
#include "siblings/pdf/raster/FlateSource.h"
#include "siblings/pdf/raster/InflatedSource.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace Pixmora::Kernel::Testing {
namespace {

// The constants of this file are built at run time from one another: kStream deflates kPlain,
// kText encodes kStream, and kCases cuts up both. Within one file they are initialised in the
// order written, so a constant moved above one it uses would read it before it is built.
const std::vector<uint8_t> kPlain = Pattern(300000, 11);

std::vector<uint8_t> Truncated(std::vector<uint8_t> v, size_t keep) {
    v.resize(keep);
    return v;
}

// XOR with a value other than zero changes every byte it touches. The second bound lets the damage
// run off the end: started four bytes before it, only those four change, which in a zlib stream
// are the checksum.
std::vector<uint8_t> Damaged(std::vector<uint8_t> v, size_t at) {
    for (size_t i = at; i < at + 8 && i < v.size(); ++i) {
        v[i] ^= 0x5A;
    }
    return v;
}

struct InflateCase {
    const char* what;
    std::vector<uint8_t> input;
    bool ascii85 = false;      // the input is ASCII85 text over the stream
    // Signed, and added to the 300000 plain bytes: 1000 announces 301000, so the stream proves
    // shorter than expected, and -1000 announces 299000, so it proves longer.
    int64_t expectedDelta = 0; // the size the caller expects, against the plain bytes
    uint64_t gatherLimit = 0;  // 0: the decoder's own
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InflateCase; without it a failing case would be printed as raw bytes.
void PrintTo(const InflateCase& c, std::ostream* os) {
    *os << c.what;
}

std::string A85(const std::vector<uint8_t>& bytes) {
    const std::vector<uint8_t> t = Ascii85Text(bytes);
    return std::string(t.begin(), t.end());
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

const std::vector<uint8_t> kStream = Deflated(kPlain);
const std::string kText = A85(kStream);

// In the damaged texts `{` lies past `u`, the last ASCII85 digit, so the text decoder meets a
// character it cannot take, either after all of the stream's digits or halfway through them.
const InflateCase kCases[] = {
    {"a whole stream, the program after it", Concat(kStream, Text("\nend\n%%EOF\n"))},
    {"a stream shorter than expected", kStream, false, 1000},
    {"a stream longer than expected", kStream, false, -1000},
    {"a stream cut short", Truncated(kStream, kStream.size() * 2 / 3)},
    {"a damaged stream", Damaged(kStream, kStream.size() / 2)},
    {"a wrong checksum", Damaged(kStream, kStream.size() - 4)},
    {"nothing", {}},
    {"not a zlib header", Text("hello, world")},
    {"a window of 512 bytes", Pixmora::Tests::DeflatedWithWindow(kPlain, 9)},
    {"more stream than the gathering takes", kStream, false, 0, 5000},
    {"under ASCII85, damaged text after the stream",
     Bytes(kText.substr(0, kText.size() - 2) + "{{{~>"), true},
    {"under ASCII85, damaged text inside the stream",
     Bytes(kText.substr(0, kText.size() / 2) + "{" + kText.substr(kText.size() / 2)), true},
    {"under ASCII85, whole", Bytes(kText), true},
};

struct Outcome {
    std::vector<uint8_t> bytes;
    SourceStatus status;
    uint64_t used;
};

// How the stream is inflated: as zlib streams it, gathered and inflated whole, or inflated whole
// from the bytes held in memory already.
enum class Way { Streamed, Gathered, Held };

Outcome Inflate(const InflateCase& c, Way way, size_t piece) {
    // The sources are stacked, each reading from the one before, so they are declared from the
    // bottom up and destroyed from the top down.
    MemorySource file(c.input);
    std::unique_ptr<ByteSource> text;
    if (c.ascii85) {
        text = std::make_unique<Ascii85Source>(file);
    }
    ByteSource& below = text != nullptr ? *text : file;
    const uint64_t expected =
        static_cast<uint64_t>(static_cast<int64_t>(kPlain.size()) + c.expectedDelta);
    std::unique_ptr<ByteSource> flate;
    const uint64_t gather = c.gatherLimit != 0 ? c.gatherLimit : GatherLimit(expected);
    // Under ASCII85 the bytes in memory are text and not the Flate stream, so they cannot be
    // handed over as held; Held then falls to the last branch and streams, as Streamed does.
    if (way == Way::Gathered) {
        flate = std::make_unique<InflatedSource>(below, expected, gather);
    } else if (way == Way::Held && !c.ascii85) {
        flate = std::make_unique<InflatedSource>(below, expected, gather, std::span<uint8_t>{},
                                                 std::span<const uint8_t>(c.input));
    } else {
        flate = std::make_unique<FlateSource>(below);
    }
    Outcome o;
    // The status and the input count are taken only after the reading is done, since they describe
    // where it ended.
    o.bytes = ReadAll(*flate, piece);
    o.status = flate->Status();
    o.used = flate->InputUsed();
    return o;
}

class InflatedWhole : public testing::TestWithParam<InflateCase> {};

TEST_P(InflatedWhole, GivesWhatZlibGivesStreaming) {
    // Pieces of 1000 bytes spread the output over many reads, while 1048576 is more than all
    // 300000 bytes.
    for (size_t piece : {size_t{1000}, size_t{1} << 20}) {
        const Outcome streamed = Inflate(GetParam(), Way::Streamed, piece);
        for (const Way way : {Way::Gathered, Way::Held}) {
            const Outcome whole = Inflate(GetParam(), way, piece);
            const char* name = way == Way::Gathered ? "gathered" : "held";
            EXPECT_EQ(whole.bytes, streamed.bytes) << name << ", pieces of " << piece;
            EXPECT_EQ(whole.status, streamed.status) << name << ", pieces of " << piece;
            EXPECT_EQ(whole.used, streamed.used) << name << ", pieces of " << piece;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Raster, InflatedWhole, testing::ValuesIn(kCases));

// The cases above compare decoders with each other; this one holds the result against the known
// bytes. Pieces of 65536 need at least five reads for 300000 bytes, and the `%%EOF` after the
// stream must not count as used.
TEST(RasterInflatedWhole, AWholeStreamGivesThePlainBytes) {
    MemorySource file(Concat(kStream, Text("%%EOF")));
    InflatedSource flate(file, kPlain.size(), GatherLimit(kPlain.size()));
    EXPECT_EQ(ReadAll(flate, 1 << 16), kPlain);
    EXPECT_EQ(flate.Status(), SourceStatus::End);
    EXPECT_EQ(flate.InputUsed(), kStream.size());
}

} // namespace
} // namespace Pixmora::Kernel::Testing
