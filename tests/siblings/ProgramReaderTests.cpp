// The PostScript program reader: the tokenizer's tokens, and the plans (or declines) the bounded
// evaluator gives for small programs of the shapes raster writers emit and for programs that
// paint anything else.

#include "SiblingTestSupport.h"
#include "tests/support/TempDir.h"

#include "siblings/pdf/page/DscComments.h"
#include "siblings/pdf/program/Decline.h"
#include "siblings/pdf/program/ProgramReader.h"
#include "siblings/pdf/program/Tokenizer.h"
#include "support/StreamReader.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace Pixmora::Kernel::Testing {
namespace {

using namespace Codecs;
using namespace Codecs::Siblings;
using Raster::ColorSpace;
using Raster::FilterKind;
using Raster::ImagePlan;
using Raster::SourceKind;

// Runs the tokenizer until its End token, which is left out of the result. A Declined thrown by
// Next passes through to the caller, which MalformedTokensDecline relies on. The tokens are read
// after `text` and `source` are gone, so a string token has to keep its bytes alive by itself.
std::vector<Program::Tokenizer::Token> TokensOf(const std::string& text) {
    Program::StringText source(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    Program::Tokenizer tokens(source);
    std::vector<Program::Tokenizer::Token> out;
    while (true) {
        auto t = tokens.Next();
        if (t.kind == Program::Tokenizer::Kind::End) {
            return out;
        }
        out.push_back(std::move(t));
    }
}

// Takes the length from the object, so a zero byte inside a string does not end it.
std::string StringOf(const Program::Object& o) {
    return std::string(reinterpret_cast<const char*>(o.Data()), o.length);
}

TEST(ProgramTokenizer, NumbersNamesAndStrings) {
    // Comments, the %%BeginData line among them, give no token, which leaves 18: eight numbers and
    // names, three strings, two braces, four brackets and the final x. 16#FF is 15 x 16 + 15 =
    // 255.
    const auto t = TokensOf("16#FF -3 2.5e1 .5 1e /lit //imm abc (a(b)\\n\\101\\\nc) <41 42 4> "
                            "<~9jqo^~> { } [ ] << >> % comment\n%%BeginData: 3\nx");
    ASSERT_EQ(t.size(), 18u);
    EXPECT_EQ(t[0].object.integer, 255);
    EXPECT_EQ(t[1].object.integer, -3);
    EXPECT_DOUBLE_EQ(t[2].object.real, 25.0);
    EXPECT_DOUBLE_EQ(t[3].object.real, 0.5);
    EXPECT_EQ(t[4].object.type, Program::Type::Name); // "1e" is not a number
    EXPECT_FALSE(t[5].object.exec);
    EXPECT_EQ(t[5].object.name, "lit");
    EXPECT_EQ(t[6].kind, Program::Tokenizer::Kind::ImmediateName);
    EXPECT_TRUE(t[7].object.exec);
    // Nested parentheses belong to the string, \n is a line feed, the octal \101 is 65 or 'A', and
    // a backslash at a line's end removes the line break.
    EXPECT_EQ(StringOf(t[8].object), "a(b)\nAc");
    // An odd number of hexadecimal digits is filled up with a zero: the lone 4 becomes 0x40, '@'.
    EXPECT_EQ(StringOf(t[9].object), "AB@");
    EXPECT_EQ(StringOf(t[10].object), "Man ");
    EXPECT_EQ(t[11].kind, Program::Tokenizer::Kind::ProcBegin);
    EXPECT_EQ(t[12].kind, Program::Tokenizer::Kind::ProcEnd);
    // Square and angle brackets come out as ordinary names to be looked up, where braces have
    // token kinds of their own.
    EXPECT_EQ(t[13].object.name, "[");
    EXPECT_EQ(t[16].object.name, ">>");
    EXPECT_EQ(t[17].object.name, "x");
}

TEST(ProgramTokenizer, AFormFeedEndsAComment) {
    // If the comment ran on to the line feed, b would be lost and the count would be one. The
    // carriage return is tried in the same way with d.
    const auto t = TokensOf("% a\fb\n% c\rd");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].object.name, "b");
    EXPECT_EQ(t[1].object.name, "d");
}

TEST(ProgramTokenizer, MalformedTokensDecline) {
    // Strings left open, a digit that is not hexadecimal, an ASCII85 group of one character (two
    // is the least that gives a byte), closing marks without an opening one, and bytes above 127.
    // The last literal is split because "\x9fcd" would be read as one long escape.
    for (const char* text : {"(open", "<4G>", "<~ab", ")", "<~a~>", "> x", "\x85",
                             "ab\x9f"
                             "cd"}) {
        EXPECT_THROW(TokensOf(text), Program::Declined) << text;
    }
    // A name that is too long declines as well and is not cut short.
    EXPECT_THROW(TokensOf(std::string(300, 'n')), Program::Declined);
}

// The one band `program` paints; an image on part of the box is composed on it (into
// `margins`, when given) unless `composed` is false.
std::optional<ImagePlan> PlanOf(const std::string& program, bool composed = true,
                                Program::PageMargins* around = nullptr) {
    WindowedFile file(Text(program), 0);
    KernelStream* stream = file.Redirects().Open("x", 0, 0, 0);
    StreamReader reader(file.Redirects(), stream);
    PostScriptFacts facts;
    // Three outcomes look alike to the caller: comments that could not be read, a program that
    // declined, and a number of bands other than one.
    if (ReadPostScriptFacts(reader, facts) != RESULT_SUCCESS) {
        return std::nullopt;
    }
    std::vector<ImagePlan> bands;
    Program::PageMargins margins;
    // A null margins pointer tells the reader that the caller will not compose the image on a
    // larger page, so an image on part of the box has to decline.
    if (!Program::ReadImagePlan(reader, facts, bands, {}, nullptr, composed ? &margins : nullptr) ||
        bands.size() != 1) {
        return std::nullopt;
    }
    // `around` is written only when there is a plan; after a decline it keeps what the caller had
    // in it.
    if (around != nullptr) {
        *around = margins;
    }
    return bands[0];
}

// The 4 x 2 image fills this 40 x 20 point box at 10 points a sample, so a placement that covers
// the box exactly leaves no margin. EPSF on the first line matters: without it the page is not
// cropped to the box.
const std::string kHead = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 20\n%%EndComments\n";

// `rotation`, in clockwise degrees, and `mirrored` are compared only for native cases; a case that
// declines has no plan to look at.
struct PlanCase {
    const char* what;
    std::string body; // after kHead
    bool native;
    int rotation = 0;
    bool mirrored = false;
};

void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.what;
}

// A 4 x 2 grey image of 8 bits placed on the 40 x 20 point box in the way each case turns it.
std::string Gray(const std::string& placement, const std::string& matrix = "[4 0 0 -2 0 2]",
                 const std::string& after = "showpage\n") {
    // The default matrix puts the first row at the top: the unit square's y = 1 maps to -2 x 1 + 2
    // = 0, the first row, and y = 0 maps to 2, the end of the last. The 16 digits are the image's
    // 8 samples.
    return placement + "\n4 2 8 " + matrix +
           " {currentfile buf readhexstring pop} image\n0011223344556677\n" + after;
}

// Four bytes are one row of the 4-sample image, so each call of the data procedure delivers a row.
const std::string kBuf = "/buf 4 string def\n";

// Native cases leave the page holding just the one image, upright, turned by quarters or mirrored;
// what else could paint, crop or fail has to decline. In "turned a quarter to the left" the unit
// square's x axis points up and its y axis left, so the picture's top lies on the page's left: 90
// degrees counter-clockwise, 270 clockwise. Rows given bottom up are a vertical flip, which the
// plan writes as a half turn and a mirroring. With "80 20 scale" half of the width falls outside
// the box.
const PlanCase kPlanCases[] = {
    {"upright", kBuf + Gray("40 20 scale"), true, 0, false},
    // PostScript turns counter-clockwise; the plan counts clockwise.
    {"turned a quarter to the left", kBuf + Gray("40 0 translate 90 rotate 20 40 scale"), true, 270,
     false},
    {"upside down", kBuf + Gray("40 20 translate 180 rotate 40 20 scale"), true, 180, false},
    {"turned a quarter to the right", kBuf + Gray("0 20 translate -90 rotate 20 40 scale"), true,
     90, false},
    {"mirrored by the matrix", kBuf + Gray("40 20 scale", "[-4 0 0 -2 4 2]"), true, 0, true},
    {"rows bottom up", kBuf + Gray("40 20 scale", "[4 0 0 2 0 0]"), true, 180, true},
    {"concat and a saved matrix",
     kBuf + "/m matrix currentmatrix def\n" + Gray("[40 0 0 20 0 0] concat") + "m setmatrix\n",
     true},
    {"a slanted image declines", kBuf + Gray("40 20 scale 30 rotate"), false},
    {"cropped by the box declines", kBuf + Gray("80 20 scale"), false},
    {"a clip that crops declines", kBuf + "0 0 10 10 rectclip\n" + Gray("40 20 scale"), false},
    {"a rectangle clip that leaves the image whole",
     kBuf + "0 0 40 20 rectclip\n" + Gray("40 20 scale"), true},
    {"a clip path that leaves the image whole",
     kBuf + "0 0 moveto 40 0 lineto 0 20 rlineto -40 0 rlineto closepath clip newpath\n" +
         Gray("40 20 scale"),
     true},
    {"a curved clip declines",
     kBuf + "0 0 moveto 10 0 30 20 40 20 curveto closepath clip\n" + Gray("40 20 scale"), false},
    {"the identity transfer", kBuf + "{} settransfer\n" + Gray("40 20 scale"), true},
    {"another transfer declines", kBuf + "{1 exch sub} settransfer\n" + Gray("40 20 scale"), false},
    {"asking for an operator it then paints with declines",
     "/shfill where {pop 0 0 moveto 1 0 lineto fill} if\n" + kBuf + Gray("40 20 scale"), false},
    {"a stroke after the image declines",
     kBuf + Gray("40 20 scale", "[4 0 0 -2 0 2]", "0 0 moveto 1 1 lineto stroke\nshowpage\n"),
     false},
    {"a fill before the image declines",
     kBuf + "0 0 moveto 1 0 lineto fill\n" + Gray("40 20 scale"), false},
    {"an unknown operator declines", kBuf + "42 frobnicate\n" + Gray("40 20 scale"), false},
    {"two images decline",
     kBuf +
         Gray("40 20 scale", "[4 0 0 -2 0 2]",
              "4 2 8 [4 0 0 -2 0 2] {currentfile buf readhexstring pop} image\n0011223344556677\n"),
     false},
    {"a page shown before the image declines", kBuf + "showpage\n" + Gray("40 20 scale"), false},
    // The program is read to its end: an error after the page leaves the renderer no picture.
    {"what follows the shown page is read",
     kBuf + Gray("40 20 scale", "[4 0 0 -2 0 2]", "showpage\n%%Trailer\n%%EOF\n"), true},
    // Through a section window a DOS EPS file's PostScript is followed by its preview, which the
    // renderer, given the section, never reads.
    {"a TIFF preview after the shown page ends the program",
     kBuf + Gray("40 20 scale", "[4 0 0 -2 0 2]",
                 "showpage\n%%EOF\r\n" + std::string("II*\0\x08\x01 0 0 moveto )(}", 16)),
     true},
    {"an unknown name after the shown page declines",
     kBuf + Gray("40 20 scale", "[4 0 0 -2 0 2]", "showpage\n\xCA%Trailer\n"), false},
    {"a stack underflow after the shown page declines",
     kBuf + Gray("40 20 scale", "[4 0 0 -2 0 2]", "showpage\n0 moveto\n"), false},
    {"text shown declines",
     kBuf + "/Helvetica findfont 12 scalefont setfont\n0 0 moveto (x) show\n" + Gray("40 20 scale"),
     false},
    {"font setup alone paints nothing",
     kBuf + "/Helvetica findfont 12 scalefont setfont 0 0 moveto\n" + Gray("40 20 scale"), true},
    {"a huge string declines", "/buf 2000000000 string def\n" + Gray("40 20 scale"), false},
    {"a loop without an end declines", "{ 1 pop } loop\n", false},
    {"memory made in a loop declines",
     "1 1 100 { pop 60000 array pop } for\n" + kBuf + Gray("40 20 scale"), false},
    {"a dictionary that holds itself", "userdict /u userdict put\n" + kBuf + Gray("40 20 scale"),
     true},
    {"radix numbers are 32 bits",
     kBuf + Gray("16#FFFFFFFF -1 eq {40 20 scale} {0 0 moveto 1 0 lineto fill} ifelse"), true},
    // The interpreter paints the rows that arrived; the decoder leaves the others white.
    {"data cut short by the end of the file",
     kBuf + "40 20 scale\n4 2 8 [4 0 0 -2 0 2] "
            "{currentfile buf readhexstring pop} image\n00112233\n",
     true},
    {"a deep recursion declines", "/f { f } def f\n", false},
    {"names that stand for each other decline", "/a /b cvx def /b /a cvx def a\n", false},
    {"no image declines", "0 0 moveto showpage\n", false},
    {"the tail after the data is read on",
     kBuf + "40 20 scale\n4 2 8 [4 0 0 -2 0 2] {currentfile buf readhexstring pop} image\n"
            "00112233\n44556677\n0 0 moveto 1 1 lineto stroke\n",
     false},
    {"a restore undoes a definition made after the save",
     "/s save def /fill {} def s restore\n" + kBuf +
         Gray("40 20 scale", "[4 0 0 -2 0 2]", "0 0 moveto 1 0 lineto fill\n"),
     false},
    {"an if on a known value",
     kBuf +
         "/languagelevel where {pop languagelevel} {1} ifelse 2 ge {40 20 scale} {fill} ifelse\n" +
         Gray(""),
     true},
};

class ProgramPlans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ProgramPlans, PlanOrDecline) {
    const PlanCase& c = GetParam();
    const auto plan = PlanOf(kHead + c.body);
    // Checks both directions, and it has to be an assertion because the plan is dereferenced below
    // for native cases.
    ASSERT_EQ(plan.has_value(), c.native);
    if (!c.native) {
        return;
    }
    EXPECT_EQ(plan->width, 4u);
    // The height is the one the image operator was given, also for the case whose data stops after
    // the first row.
    EXPECT_EQ(plan->height, 2u);
    EXPECT_EQ(plan->space, ColorSpace::Gray);
    ASSERT_EQ(plan->sources.size(), 1u);
    EXPECT_EQ(plan->sources[0].kind, SourceKind::ReadHexString);
    // The length comes from the string the procedure reads into, 4 bytes, not from the 8 digits
    // that fill it.
    EXPECT_EQ(plan->sources[0].chunkBytes, 4u);
    EXPECT_EQ(plan->placement.rotation, c.rotation);
    EXPECT_EQ(plan->placement.mirrored, c.mirrored);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramPlans, ::testing::ValuesIn(kPlanCases));

// tiff2ps' way with a large picture: one image call per band of rows, each band's data after it.
std::string Bands(const std::string& second) {
    // The first band's matrix sends y = 1 to row 0 and y = 0.5 to row 1, so its one row covers the
    // upper half of the unit square. For the lower half the second needs an offset of 1: -2 x 0.5
    // + 1 = 0.
    return kHead +
           "/s 4 string def 40 20 scale\n"
           "4 1 8 [4 0 0 -2 0 2] {currentfile s readhexstring pop} image\n00112233\n" +
           second + " {currentfile s readhexstring pop} image\n44556677\nshowpage\n";
}

TEST(ProgramReader, BandsOfOnePicture) {
    WindowedFile file(Text(Bands("4 1 8 [4 0 0 -2 0 1]")), 0);
    StreamReader reader(file.Redirects(), file.Stream());
    PostScriptFacts facts;
    ASSERT_EQ(ReadPostScriptFacts(reader, facts), RESULT_SUCCESS);
    std::vector<ImagePlan> bands;
    ASSERT_TRUE(Program::ReadImagePlan(reader, facts, bands));
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[1].height, 1u);
    // Each band has its own place in the file, behind its own image operator.
    EXPECT_GT(bands[1].dataOffset, bands[0].dataOffset);

    // A band painted over the first, or of another width, is a second image.
    for (const char* second : {"4 1 8 [4 0 0 -2 0 2]", "2 1 8 [2 0 0 -2 0 1]"}) {
        // The first variant has the first band's offset of 2 and so lands on the same half; the
        // second lands on the lower half but is 2 samples wide, not 4. `facts` is read anew
        // because it describes one program.
        WindowedFile other(Text(Bands(second)), 0);
        StreamReader r(other.Redirects(), other.Stream());
        ASSERT_EQ(ReadPostScriptFacts(r, facts), RESULT_SUCCESS);
        EXPECT_FALSE(Program::ReadImagePlan(r, facts, bands)) << second;
    }
}

// Data read through a filter from the file itself: the reader finds where it ends without
// decoding the picture, and reads the program on from there.
std::string Filtered(const std::string& filter, const std::string& data, const std::string& tail) {
    // The newline after `image` is the single white-space character that ends the token; the data
    // starts right behind it.
    return kHead + "40 20 scale 4 2 8 [4 0 0 -2 0 2] currentfile /" + filter + " filter image\n" +
           data + "\n" + tail;
}

// compressBound gives the room for the worst case, so the buffer is large enough. `size` goes in
// as that capacity and comes back as the length written, which the string needs because the data
// may hold zero bytes.
std::string Deflated(const std::string& text) {
    std::vector<uint8_t> out(compressBound(text.size()));
    uLongf size = out.size();
    compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
    return std::string(reinterpret_cast<const char*>(out.data()), size);
}

// What the renderer's page is beyond the program: cropped to the box, and shown at the end, only
// for a file that says it is EPS; cropped to a box it can read; white where the box stands out.
TEST(ProgramReader, ThePageAsTheRendererMakesIt) {
    // The program has no showpage of its own, so a plan here depends on the page being shown at
    // the end of the file.
    const std::string image = kBuf + Gray("40 20 scale", "[4 0 0 -2 0 2]", "");
    const std::string box = "%%BoundingBox: 0 0 40 20\n%%EndComments\n";
    EXPECT_TRUE(PlanOf("%!PS-Adobe-3.0 EPSF-3.0\n" + box + image).has_value());
    EXPECT_TRUE(PlanOf("%!PS-Adobe-2.0 EPSF\n" + box + image).has_value());
    // Not EPS: a full page, shown or not.
    EXPECT_FALSE(PlanOf("%!PS-Adobe-3.0\n" + box + image).has_value());
    // With showpage added it still declines: the image covers the box, but the page is not cropped
    // to it.
    EXPECT_FALSE(PlanOf("%!PS-Adobe-3.0\n" + box + image + "showpage\n").has_value());
    // The high resolution box ends in the letter O where a zero belongs. One unreadable box is
    // enough to decline, whichever of the two it is, even though the other reads well.
    EXPECT_FALSE(PlanOf("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 20\n"
                        "%%HiResBoundingBox: 0 0 4O 20\n%%EndComments\n" +
                        image)
                     .has_value());
    EXPECT_FALSE(PlanOf("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 20x\n"
                        "%%HiResBoundingBox: 0 0 40 20\n%%EndComments\n" +
                        image)
                     .has_value());
    // A box taller than the image: white above it, composed on the box's pixel grid (10 points a
    // row here), declined where the caller composes nothing.
    const std::string tall =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 30\n%%EndComments\n" + image;
    Program::PageMargins margins;
    EXPECT_TRUE(PlanOf(tall, true, &margins).has_value());
    // The box is 30 points high and the image 20; at 10 points a row the 10 points left over are
    // one white row.
    EXPECT_EQ(margins.top, 1u);
    EXPECT_EQ(margins.left + margins.right + margins.bottom, 0u);
    EXPECT_FALSE(PlanOf(tall, false).has_value());
}

TEST(ProgramReader, TheProgramGoesOnAfterFilteredData) {
    // Eight samples that spell an operator: taken as program text, they would paint.
    const std::string samples = " fill \n ";
    // In the RunLength data the byte 7 announces 7 + 1 = 8 literal bytes and 0x80 ends the data.
    // The other encodings carry an end of their own too, which is what the reader has to find.
    const struct {
        const char* filter;
        std::string data;
    } kData[] = {
        {"RunLengthDecode", std::string("\x07") + samples + "\x80"},
        {"FlateDecode", Deflated(samples)},
        {"ASCIIHexDecode", "2066696c6c200a20>"},
        {"ASCII85Decode", "+D,>(C`j'-~>"},
    };
    for (const auto& d : kData) {
        // The two tails work as a pair. The first shows that the samples were not run as program
        // text; the second, which paints, shows that reading resumed behind the data and did not
        // simply stop there.
        EXPECT_TRUE(PlanOf(Filtered(d.filter, d.data, "showpage\n")).has_value()) << d.filter;
        EXPECT_FALSE(PlanOf(Filtered(d.filter, d.data, "0 0 moveto 9 9 lineto stroke\n")))
            << d.filter;
    }
}

TEST(ProgramReader, FilteredDictionaryImage) {
    const std::string program =
        kHead + "/DeviceRGB setcolorspace 40 20 scale\n"
                "<< /ImageType 1 /Width 4 /Height 2 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]\n"
                "   /ImageMatrix [4 0 0 -2 0 2] /DataSource currentfile /ASCII85Decode filter\n"
                "   << /Predictor 15 /Colors 3 /Columns 4 >> /FlateDecode filter >> image\n"
                // Two rows of the PNG predictor (type 0), deflated.
                "Gar:%io]4]iti7@&f)'j5ir%H&`<\\4~>\nshowpage\n";
    const auto plan = PlanOf(program);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->space, ColorSpace::Rgb);
    ASSERT_EQ(plan->sources.size(), 1u);
    const auto& s = plan->sources[0];
    EXPECT_EQ(s.kind, SourceKind::File);
    // The filters stand in the order in which the data passes through them: ASCII85 is undone
    // first, as it was applied last.
    ASSERT_EQ(s.filters.size(), 2u);
    EXPECT_EQ(s.filters[0].kind, FilterKind::Ascii85);
    EXPECT_EQ(s.filters[1].kind, FilterKind::Flate);
    // With 3 colours of 8 bits and 4 columns a row is 12 bytes behind one predictor byte, so the
    // two rows inflate to 26 bytes.
    EXPECT_EQ(s.filters[1].predictor, 15);
    EXPECT_EQ(s.filters[1].colors, 3);
    EXPECT_EQ(s.filters[1].columns, 4);
    EXPECT_TRUE(plan->hasDecode);
    // The data starts after the token and the one white-space character after it.
    EXPECT_FALSE(plan->dataFollowsToken);
    EXPECT_EQ(program.substr(plan->dataOffset, 5), "Gar:%");
}

TEST(ProgramReader, IndexedMaskAndComponentSources) {
    const auto indexed =
        PlanOf(kHead + "[/Indexed /DeviceRGB 1 <ff000000ff00>] setcolorspace "
                       "40 20 scale\n<< /ImageType 1 /Width 4 /Height 2 "
                       "/BitsPerComponent 1 /Decode [0 1] /ImageMatrix "
                       "[4 0 0 -2 0 2] /DataSource currentfile >> image\n\x50\xA0 ");
    ASSERT_TRUE(indexed.has_value());
    EXPECT_EQ(indexed->space, ColorSpace::Indexed);
    EXPECT_EQ(indexed->base, ColorSpace::Rgb);
    EXPECT_EQ(indexed->hival, 1);
    // One entry more than hival, times three RGB components: 2 x 3 = 6 bytes.
    EXPECT_EQ(indexed->lookup, (std::vector<uint8_t>{0xff, 0, 0, 0, 0xff, 0}));

    // The string (x) is one byte long, which is also one row here: 4 samples of 1 bit, padded to a
    // byte.
    const auto mask =
        PlanOf(kHead + "1 0 0 setrgbcolor 40 20 scale 4 2 true [4 0 0 -2 0 2] "
                       "{currentfile (x) readstring pop} imagemask\n\x50\xA0 showpage\n");
    ASSERT_TRUE(mask.has_value());
    EXPECT_TRUE(mask->mask);
    // The operand `true` makes the one bits paint, in the colour current when the operator runs.
    EXPECT_TRUE(mask->maskPaints);
    EXPECT_EQ(mask->maskColor, (std::array<uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(mask->sources[0].kind, SourceKind::ReadString);

    // 4 x 2 samples in 3 components are 24 bytes, hence 48 hexadecimal digits. `exch` puts the
    // file below the string, the order readhexstring takes them in. Each component needs a string
    // of its own.
    const auto planes = PlanOf(kHead +
                               "/r 4 string def /g 4 string def /b 4 string def "
                               "/rd {currentfile exch readhexstring pop} bind def\n"
                               "40 20 scale 4 2 8 [4 0 0 -2 0 2] {r rd} {g rd} {b rd} "
                               "true 3 colorimage\n" +
                               std::string(48, 'a') + "\nshowpage\n");
    ASSERT_TRUE(planes.has_value());
    EXPECT_EQ(planes->space, ColorSpace::Rgb);
    ASSERT_EQ(planes->sources.size(), 3u);
    EXPECT_EQ(planes->sources[2].chunkBytes, 4u);

    // Two components read into one string: the interpreter loses the first.
    EXPECT_FALSE(PlanOf(kHead +
                        "/r 4 string def /g 4 string def "
                        "/rd {currentfile exch readhexstring pop} bind def\n"
                        "40 20 scale 4 2 8 [4 0 0 -2 0 2] {r rd} {g rd} {g rd} "
                        "true 3 colorimage\n" +
                        std::string(48, 'a') + "\nshowpage\n"));
}

} // namespace
} // namespace Pixmora::Kernel::Testing
