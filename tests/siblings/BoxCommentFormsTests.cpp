// The forms a box comment is written in, read by both readings of the one comment reader: the
// toolbox's (text in memory, numbers as C reads them) and the PostScript codec's (a stream,
// numbers as the renderer's tokens, with a flag for a box the renderer would stop at).

#include "SiblingTestSupport.h"

#include "siblings/pdf/page/DscComments.h"
#include "support/DscComments.h"
#include "support/StreamReader.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace Pixmora::Kernel::Testing {
namespace {

// The readings can differ on one file, so each has its own columns. `unreadable` does not mean
// that no box was found: for corners 10 20 0 0 the text reading answers nothing, while the stream
// reading answers 0 0 10 20 and sets the flag.
struct FormCase {
    const char* what;
    std::string file;
    const char* textBox;   // ReadBoxNumbers' %%BoundingBox, "" for none
    const char* textHiRes; // ReadBoxNumbers' %%HiResBoundingBox
    const char* streamBox; // the box ReadPostScriptFacts chose
    bool unreadable;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in FormCase's namespace;
// failures then show the case's description.
void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.what;
}

// Boxes are compared as text. %g drops trailing zeros and rewrites signs and exponents, so +30
// shows as 30 and 4e1 as 40, and the table must spell its numbers that way. It keeps six
// significant digits, so a smaller difference would go unseen.
std::string Shown(double a, double b, double c, double d) {
    char text[128];
    std::snprintf(text, sizeof text, "%g %g %g %g", a, b, c, d);
    return text;
}

// No box becomes the empty string, which is how the table writes "none".
std::string Shown(const std::optional<std::array<double, 4>>& box) {
    return box ? Shown((*box)[0], (*box)[1], (*box)[2], (*box)[3]) : "";
}

// Has to be defined above kForms, whose entries are built from it: within one source file such
// objects are initialised in order of definition.
const std::string kEps = "%!PS-Adobe-3.0 EPSF-3.0\n";

// Each entry gives its file, then the text reading's two boxes, the stream reading's box and its
// flag. When both comments are present, as in the second entry, the text reading answers each on
// its own and the stream reading chooses the fine box.
const FormCase kForms[] = {
    {"whole numbers", kEps + "%%BoundingBox: 0 0 10 20\n%%EndComments\n", "0 0 10 20", "",
     "0 0 10 20", false},
    {"a fine box beside it",
     kEps + "%%BoundingBox: 0 0 11 21\n%%HiResBoundingBox: 0.5 0.25 10.5 20.75\n", "0 0 11 21",
     "0.5 0.25 10.5 20.75", "0.5 0.25 10.5 20.75", false},
    {"negative, signed and real numbers", kEps + "%%BoundingBox: -10.5 -20 +30 4e1\n",
     "-10.5 -20 30 40", "", "-10.5 -20 30 40", false},
    {"tabs", kEps + "%%BoundingBox:\t0\t0\t10\t20\t\n", "0 0 10 20", "", "0 0 10 20", false},
    {"no blank after the colon", kEps + "%%BoundingBox:0 0 10 20\n", "0 0 10 20", "", "0 0 10 20",
     false},
    {"CR line ends", "%!PS-Adobe-3.0 EPSF-3.0\r%%BoundingBox: 0 0 10 20\r%%EndComments\r",
     "0 0 10 20", "", "0 0 10 20", false},
    {"CR LF line ends",
     "%!PS-Adobe-3.0 EPSF-3.0\r\n%%HiResBoundingBox: 1 2 3 4\r\n%%EndComments\r\n", "", "1 2 3 4",
     "1 2 3 4", false},
    {"(atend), the trailer's",
     kEps + "%%BoundingBox: (atend)\n%%EndComments\nshowpage\n%%Trailer\n%%BoundingBox: 1 2 30 "
            "40\n%%EOF\n",
     "1 2 30 40", "", "1 2 30 40", false},
    {"(atend) past an embedded file's trailer",
     kEps + "%%BoundingBox: (atend)\n%%EndComments\n%%BeginDocument: a.eps\n%%Trailer\n"
            "%%BoundingBox: 9 9 10 10\n%%EndDocument\n%%Trailer\n%%BoundingBox: 1 1 2 2\n%%EOF\n",
     "1 1 2 2", "", "1 1 2 2", false},
    {"(atend) without a trailer", kEps + "%%BoundingBox: (atend)\n%%EndComments\n", "", "", "",
     false},
    {"a box after the header is an embedded file's", "%!PS\nnewpath\n%%BoundingBox: 0 0 10 20\n",
     "", "", "", false},
    {"a box after %%EndComments", kEps + "%%EndComments\n%%BoundingBox: 0 0 10 20\n", "", "", "",
     false},
    // Garbage: C's reading stops after the fourth number, the renderer's token does not.
    {"a unit after the last number", kEps + "%%BoundingBox: 0 0 10 20pt\n", "0 0 10 20", "", "",
     true},
    {"three numbers", kEps + "%%BoundingBox: 0 0 10\n", "", "", "", true},
    {"words", kEps + "%%BoundingBox: a b c d\n", "", "", "", true},
    {"two signs", kEps + "%%BoundingBox: +-1 2 3 4\n", "", "", "", true},
    {"hexadecimal", kEps + "%%BoundingBox: 0x10 0 20 20\n", "", "", "", true},
    {"nothing", kEps + "%%BoundingBox:\n", "", "", "", true},
    {"corners swapped", kEps + "%%BoundingBox: 10 20 0 0\n", "", "", "0 0 10 20", true},
    {"no width", kEps + "%%BoundingBox: 0 0 0 20\n", "", "", "0 0 0 20", true},
    {"unreadable first, readable second", kEps + "%%BoundingBox: x\n%%BoundingBox: 0 0 5 5\n", "",
     "", "0 0 5 5", true},
};

class BoxCommentFormsTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(BoxCommentFormsTest, ReadAsEachReadingHasIt) {
    const FormCase& c = GetParam();
    // The second argument picks the comment: false reads %%BoundingBox, true reads
    // %%HiResBoundingBox.
    EXPECT_EQ(Shown(Codecs::Dsc::ReadBoxNumbers(c.file, false)), c.textBox);
    EXPECT_EQ(Shown(Codecs::Dsc::ReadBoxNumbers(c.file, true)), c.textHiRes);

    WindowedFile file(Text(c.file), 0);
    Codecs::StreamReader reader(file.Redirects(), file.Stream());
    Codecs::Siblings::PostScriptFacts facts;
    // A malformed or missing box is no failed call: even the entries with garbage must answer
    // RESULT_SUCCESS and report the trouble through the facts.
    ASSERT_EQ(Codecs::Siblings::ReadPostScriptFacts(reader, facts), RESULT_SUCCESS);
    // The four coordinates are looked at only when hasBox is set; otherwise the box counts as
    // none.
    EXPECT_EQ(facts.hasBox ? Shown(facts.llx, facts.lly, facts.urx, facts.ury) : "", c.streamBox);
    EXPECT_EQ(facts.boxUnreadable, c.unreadable);
}

INSTANTIATE_TEST_SUITE_P(Forms, BoxCommentFormsTest, ::testing::ValuesIn(kForms));

// A comment read by its key only, and its value without the blanks around it.
TEST(CommentValue, TakesTheKeyAtTheLineStartOnly) {
    using Codecs::Dsc::CommentValue;
    // Blanks and tabs go from both ends, but the one between a and b stays.
    EXPECT_EQ(CommentValue("%%Title: \t a b \t", "%%Title:"), "a b");
    // A key with nothing after it still has a value, the empty one. The two lines below have no
    // value at all, which a caller can tell apart.
    EXPECT_EQ(CommentValue("%%Title:", "%%Title:"), "");
    EXPECT_FALSE(CommentValue(" %%Title: a", "%%Title:"));
    EXPECT_FALSE(CommentValue("%%TitleX: a", "%%Title:"));
}

} // namespace
} // namespace Pixmora::Kernel::Testing
