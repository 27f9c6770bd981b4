// Image data procedures that are no known writer's: small programs, each a 4 x 2 grey image whose
// procedure uses one of the control-flow and string operators writers' procedures use. Each is
// followed one of three ways (a string read from the file at every call, the same through a
// filter made once, or run by the evaluator call after call) or declined; where followed, the
// decoded samples must be the ones the interpreter would paint.

#include "SiblingTestSupport.h"

#include "siblings/pdf/page/DscComments.h"
#include "siblings/pdf/program/ProgramReader.h"
#include "siblings/pdf/raster/ImageDecoder.h"
#include "support/StreamReader.h"

#include <gtest/gtest.h>

namespace Pixmora::Kernel::Testing {
namespace {

using namespace Codecs;
using namespace Codecs::Siblings;
using Raster::SourceKind;

const std::string kHead = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 20\n%%EndComments\n"
                          "/buf 4 string def /one 1 string def /n 0 def\n40 20 scale\n";
const std::vector<uint8_t> kSamples = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};

// `procedure` as the image's data source; `data` after the image operator.
std::string Program(const std::string& procedure, const std::string& data,
                    const std::string& after = "showpage\n") {
    return kHead + "4 2 8 [4 0 0 -2 0 2] " + procedure + " image\n" + data + "\n" + after;
}

struct Outcome {
    bool native = false;
    SourceKind kind = SourceKind::File;
    std::vector<uint8_t> samples;
};

Outcome Read(const std::string& program) {
    WindowedFile file(Text(program), 0);
    StreamReader reader(file.Redirects(), file.Stream());
    PostScriptFacts facts;
    Outcome out;
    std::vector<Raster::ImagePlan> bands;
    if (ReadPostScriptFacts(reader, facts) != RESULT_SUCCESS ||
        !Program::ReadImagePlan(reader, facts, bands) || bands.size() != 1) {
        return out;
    }
    out.native = true;
    out.kind = bands[0].sources[0].kind;
    const int32_t rc = Raster::DecodeImage(
        bands[0], reader, 1 << 20, [&out](uint32_t, std::span<const uint8_t> row) {
            out.samples.insert(out.samples.end(), row.begin(), row.end());
            return RESULT_SUCCESS;
        });
    EXPECT_EQ(rc, RESULT_SUCCESS);
    return out;
}

struct Case {
    const char* what;
    std::string program;
    bool native;
    SourceKind kind = SourceKind::ReadHexString;
    std::vector<uint8_t> samples = kSamples;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

const std::string kHex = "0011223344556677";

const Case kCases[] = {
    // A string read at every call, whatever the procedure does around the read.
    {"if", Program("{ true { currentfile buf readhexstring pop } if }", kHex), true},
    {"ifelse", Program("{ n 0 eq { currentfile buf readhexstring pop } { fill } ifelse }", kHex),
     true},
    {"for", Program("{ 0 1 3 { pop } for currentfile buf readhexstring pop }", kHex), true},
    {"repeat", Program("{ 1 { currentfile buf readhexstring pop } repeat }", kHex), true},
    {"loop and exit", Program("{ { currentfile buf readhexstring pop exit } loop }", kHex), true},
    {"stopped", Program("{ { currentfile buf readhexstring pop } stopped { fill } if }", kHex),
     true},
    {"getinterval of the string read into",
     Program("{ currentfile buf 0 4 getinterval readhexstring pop }", kHex), true},
    {"readstring",
     Program("{ currentfile buf readstring pop }", std::string(kSamples.begin(), kSamples.end())),
     true, SourceKind::ReadString},
    {"a filter made once, flagged",
     Program("{ /f where { pop } { /f currentfile /ASCIIHexDecode filter def } ifelse "
             "f buf readstring pop }",
             kHex + ">"),
     true, SourceKind::ReadString},
    // A photo editor's level-1 way: the image operator taken from systemdict, and a test for a
    // grey device that the renderer (a colour one, current grey 0) answers false.
    {"the image operator from systemdict",
     kHead +
         "/origimage systemdict /image get def /grey 0 currentgray ne def\n"
         "grey { {1 exch sub} settransfer } if\n"
         "4 2 8 [4 0 0 -2 0 2] { currentfile buf readhexstring pop } origimage\n" +
         kHex + "\nshowpage\n",
     true},
    // Data computed by the procedure: run call after call by the evaluator.
    {"putinterval in a for loop, as packets do",
     Program("{ currentfile one readhexstring pop pop 0 1 1 { buf exch one putinterval } for "
             "buf 0 2 getinterval }",
             "00 11 22 33"),
     true,
     SourceKind::Memory,
     {0x00, 0x00, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33}},
    {"a counter kept across calls",
     Program("{ /n n 1 add def currentfile buf readhexstring pop }", kHex), true,
     SourceKind::Memory},
    {"strings computed with string, copy and length",
     Program("{ currentfile buf readhexstring pop dup length string copy }", kHex), true,
     SourceKind::Memory},
    {"put and get on the string read",
     Program("{ currentfile buf readhexstring pop dup 0 get 1 index exch 0 exch put }", kHex), true,
     SourceKind::Memory},
    {"answers of different lengths",
     Program(
         "{ /n n 1 add def currentfile buf 0 n 2 mod 1 add 2 mul getinterval readhexstring pop }",
         kHex),
     true, SourceKind::Memory},
    // Data cut short by the end of the file: the rows that arrived whole, white after them.
    {"data cut short",
     Program("{ currentfile buf readhexstring pop }", "00112233", ""),
     true,
     SourceKind::ReadHexString,
     {0x00, 0x11, 0x22, 0x33, 0xff, 0xff, 0xff, 0xff}},
    // Declined: what the interpreter would not paint as the samples, or what cannot be followed.
    {"a procedure that ends the data early", Program("{ () }", kHex), false},
    {"a procedure that answers no string", Program("{ 42 }", kHex), false},
    {"a procedure that paints", Program("{ 0 0 moveto 1 1 lineto stroke buf }", kHex), false},
    {"a procedure that never ends", Program("{ { } loop }", kHex), false},
    {"a filter made at every call",
     Program("{ currentfile /ASCIIHexDecode filter buf readstring pop }", kHex + ">"), false},
};

class DataProcedures : public ::testing::TestWithParam<Case> {};

TEST_P(DataProcedures, FollowedOrDeclined) {
    const Case& c = GetParam();
    const Outcome out = Read(c.program);
    ASSERT_EQ(out.native, c.native);
    if (c.native) {
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(out.samples, c.samples);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DataProcedures, ::testing::ValuesIn(kCases));

// A writer's packet procedure at the end of the file reads nothing and answers its last packet
// again over the rest of the picture (colour packets without runs too): cut short, the file is
// the renderer's, where a plain read would leave the rows that arrived.
TEST(PacketProcedures, DataCutShortDeclines) {
    for (const char* name : {"imagemagick-epsf-None.eps", "imagemagick-epsf-RLE.eps",
                             "imagemagick-epsf-palette-RLE.eps"}) {
        const std::vector<uint8_t> bytes =
            ReadBytes(std::string(PIXMORA_SOURCE_DIR) + "/fuzz/corpus/native/" + name);
        const std::string whole(bytes.begin(), bytes.end());
        const Outcome read = Read(whole);
        ASSERT_TRUE(read.native) << name;
        EXPECT_EQ(read.kind, SourceKind::Packets) << name;
        // The packets are the text between the last header line the program reads and `end`.
        const size_t end = whole.rfind("\nend\n");
        ASSERT_NE(end, std::string::npos) << name;
        const std::string cut = whole.substr(0, end - 20);
        EXPECT_FALSE(Read(cut).native) << name;
    }
}

} // namespace
} // namespace Pixmora::Kernel::Testing
