// The bounding-box comments read and rewritten, every other byte kept.

#include "container/BoundingBoxComments.h"

#include <gtest/gtest.h>

namespace {

using namespace Pixmora::Kernel::Codecs::Container;

// Lower-left corner, then upper-right. The integer comment rounds outward so that the box still
// covers the drawing: 10.25 and 20.5 go down to 10 and 20, 99.75 goes up to 100, and 50 stays.
const PointBox TIGHT{10.25, 20.5, 99.75, 50};

TEST(BoxComments, ReadsTheHeadersOrTheTrailersComment) {
    auto box = ReadBoxComment("%!PS\n%%BoundingBox: 1 2 30 40\n%%EndComments\n", false);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->urx, 30);
    // True asks for the trailer's comment, and the header's box is not used as a substitute.
    EXPECT_FALSE(ReadBoxComment("%!PS\n%%BoundingBox: 1 2 30 40\n", true));
    // (atend) in the header defers to the trailer, so 0 0 5 6 is found although the trailer was
    // not asked for.
    box = ReadBoxComment(
        "%!PS\n%%BoundingBox: (atend)\n%%EndComments\n%%Trailer\n%%BoundingBox: 0 0 5 6\n", false);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->ury, 6);
    EXPECT_FALSE(ReadBoxComment("%!PS\n%%BoundingBox: 0 0 0 40\n", false)); // no width
    // After the header, a comment is an embedded file's.
    EXPECT_FALSE(ReadBoxComment("%!PS\nnewpath\n%%BoundingBox: 1 2 30 40\n", false));
}

TEST(BoxComments, RewrittenInPlaceOrAddedAfterTheFirstLine) {
    struct Case {
        std::string file;
        std::string expected;
    } cases[] = {
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 612 792\n%%HiResBoundingBox: 0 0 612 "
         "792\n%%EndComments\nbody\n",
         "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 100 50\n%%HiResBoundingBox: 10.250 "
         "20.500 99.750 50.000\n%%EndComments\nbody\n"},
        {"%!PS-Adobe-3.0 EPSF-3.0\r\n%%Title: x\r\nbody\r\n",
         "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 10 20 100 50\r\n%%HiResBoundingBox: 10.250 "
         "20.500 99.750 50.000\r\n%%Title: x\r\nbody\r\n"},
        {"%!PS\n%%BoundingBox: (atend)\n%%EndComments\nbody\n%%BoundingBox: 1 1 2 "
         "2\n%%Trailer\n%%BoundingBox: 0 0 5 5\n%%EOF\n",
         "%!PS\n%%HiResBoundingBox: 10.250 20.500 99.750 50.000\n%%BoundingBox: 10 20 100 "
         "50\n%%EndComments\nbody\n%%BoundingBox: 1 1 2 2\n%%Trailer\n%%BoundingBox: 10 20 "
         "100 50\n%%EOF\n"},
    };
    // The second case gets CRLF endings on the added lines too. In the third, the header's (atend)
    // and the trailer's box both receive the new numbers, while 1 1 2 2 in the body stays as it
    // is.
    for (const Case& c : cases) {
        const std::string fixed = WithBoxComments(c.file, TIGHT);
        EXPECT_EQ(fixed, c.expected);
        // Fixing again changes nothing more.
        EXPECT_EQ(WithBoxComments(fixed, TIGHT), fixed);
    }
}

} // namespace
