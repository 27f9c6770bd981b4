// The PostScript renderer: the bounding box read from the comments, renders compared pixel for
// pixel with gs itself, and a program that loops, fails or crashes the interpreter answering an
// error in time, with no temporary file left behind.

#include "RenderFixture.h"

#include "kernel/KernelSettings.h"
#include "siblings/common/SiblingFormats.h"
#include "siblings/pdf/PdfCodec.h"
#include "siblings/pdf/render/RenderOutcome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

namespace Pixmora::Kernel::Testing {
namespace {

using Codecs::PdfCodec;

// One row of the table below. The size and page count are compared only when `result` is
// RESULT_SUCCESS, so rows that expect an error carry zeros there.
struct BoxCase {
    const char* what;
    const char* text;
    double dpi;
    int32_t result;
    int32_t width;
    int32_t height;
    int32_t pages;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.what;
}

// A side in pixels is the box's extent in points times dpi / 72, rounded to the nearest and at
// least one. "10 20 110 70" gives 100 x 50 at 72 dpi and 200 x 100 at 144; a height from 0.5 to
// 50.25 is 49.75, which rounds to 50. A file with no readable box falls back to 612 x 792 points,
// but a box that reads well and has no width is a format error.
const BoxCase kBoxCases[] = {
    {"box", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 110 70\n%%EndComments\n", 72, 1, 100, 50,
     1},
    {"high resolution box first",
     "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 101 51\n%%HiResBoundingBox: 0.5 0.5 100.5 "
     "50.25\n",
     72, 1, 100, 50, 1},
    {"twice the resolution", "%!PS\n%%BoundingBox: 10 20 110 70\n", 144, 1, 200, 100, 1},
    {"fractions round to the nearest pixel", "%!PS\n%%HiResBoundingBox: 0 0 10.2 3.51\n", 72, 1, 10,
     4, 1},
    {"a box under a pixel is one pixel", "%!PS\n%%HiResBoundingBox: 0 0 0.2 0.3\n", 72, 1, 1, 1, 1},
    {"box at the end",
     "%!PS-Adobe-3.0\n%%BoundingBox: (atend)\n%%Pages: (atend)\n%%EndComments\n0 0 moveto\n"
     "%%Trailer\n%%BoundingBox: 0 0 30 40\n%%Pages: 2\n%%EOF\n",
     72, 1, 30, 40, 2},
    {"an embedded document's trailer is not the file's",
     "%!PS-Adobe-3.0\n%%BoundingBox: (atend)\n%%EndComments\n%%BeginDocument: inner.eps\n"
     "%!PS-Adobe-3.0 EPSF-3.0\n%%Trailer\n%%BoundingBox: 0 0 999 999\n%%EOF\n%%EndDocument\n"
     "%%Trailer\n%%BoundingBox: 0 0 30 40\n%%EOF\n",
     72, 1, 30, 40, 1},
    {"a header value wins over later ones",
     "%!PS\n%%BoundingBox: 0 0 20 10\n%%BoundingBox: 0 0 99 99\n", 72, 1, 20, 10, 1},
    {"the header ends at the first line of code", "%!PS\nshowpage\n%%BoundingBox: 0 0 20 10\n", 72,
     1, 612, 792, 1},
    {"a doubled percent sign on the first line",
     "%%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 10\n", 72, 1, 20, 10, 1},
    {"carriage returns", "%!PS\r%%BoundingBox: 0 0 20 10\r%%Pages: 3\r", 72, 1, 20, 10, 3},
    {"no box: a letter page", "%!PS-Adobe-3.0\n%%Title: x\n%%EndComments\n", 72, 1, 612, 792, 1},
    {"unreadable box: a letter page", "%!PS\n%%BoundingBox: a b c d\n", 72, 1, 612, 792, 1},
    {"box without area", "%!PS\n%%BoundingBox: 5 5 5 40\n", 72, RESULT_FORMAT, 0, 0, 0},
    {"box of no number", "%!PS\n%%HiResBoundingBox: 0 0 nan 1\n%%BoundingBox: 0 0 1 1\n", 72, 1, 1,
     1, 1},
    {"not PostScript", "hello world\n", 72, RESULT_NOT_RECOGNISED, 0, 0, 0},
    {"empty", "", 72, RESULT_NOT_RECOGNISED, 0, 0, 0},
};

class PostScriptBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(PostScriptBoxTest, DescribesThePageFromTheComments) {
    const BoxCase& c = GetParam();
    const SettingsGuard settings;
    KernelSettings::SetRenderDpi(c.dpi);
    PdfCodec codec;
    // The same text alone and as a section with binary junk after it.
    for (const size_t before : {size_t{0}, size_t{300}}) {
        // The second round starts the section at byte 300, so positions counted from the file's
        // start would miss the first line, and a search for trailing comments that ran past the
        // section's end would meet the 5000 bytes behind it.
        WindowedFile file(WindowedFile::Surrounded(Text(c.text), before, before == 0 ? 0 : 5000),
                          static_cast<int64_t>(before));
        FILEINFO info;
        ASSERT_EQ(InfoOf(codec, file.Redirects(), file.Stream(), info), c.result);
        if (c.result == RESULT_SUCCESS) {
            EXPECT_EQ(info.Format, Codecs::SIBLING_FORMAT_POSTSCRIPT);
            EXPECT_EQ(info.Width, c.width);
            EXPECT_EQ(info.Height, c.height);
            EXPECT_EQ(info.BitsPerPixel, 24);
            EXPECT_EQ(info.TotalPages, c.pages);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Comments, PostScriptBoxTest, ::testing::ValuesIn(kBoxCases));

// Counts pixels, not channels: a pixel that differs in all three adds one. The bounds come from
// the reference, so the bitmap must be at least that large, and rows or columns it has beyond them
// are not looked at.
int CountMismatches(const BitmapHandle& bitmap, const RgbImage& reference) {
    int mismatches = 0;
    for (int32_t y = 0; y < reference.height; ++y) {
        for (int32_t x = 0; x < reference.width; ++x) {
            const auto p = Pixel(bitmap, x, y);
            const auto r = reference.At(x, y);
            mismatches += (p[0] != r[0] || p[1] != r[1] || p[2] != r[2]) ? 1 : 0;
        }
    }
    return mismatches;
}

TEST_F(PostScriptRenderTest, RendersAVectorEpsAsGsDoesAtTheKernelsResolution) {
    // Resolutions at which the box is whole pixels: gs's -dEPSCrop rounds the page four times the
    // size, which its downscaler then cuts to whole pixels, where the codec rounds the page.
    for (const double dpi : {72.0, 288.0}) {
        KernelSettings::SetRenderDpi(dpi);
        BitmapHandle bitmap;
        ASSERT_EQ(Load(ReadBytes(Fixture("picture.eps")), bitmap), RESULT_SUCCESS) << dpi;
        const RgbImage reference = Reference(Fixture("picture.eps"), dpi);
        // The sizes have to agree before the pixels are compared, because CountMismatches reads
        // the bitmap at the reference's positions.
        ASSERT_EQ(bitmap.Width, reference.width) << dpi;
        ASSERT_EQ(bitmap.Height, reference.height) << dpi;
        EXPECT_EQ(bitmap.BitsPerPixel, 24);
        EXPECT_EQ(bitmap.ViewPerspective, VIEW_TOP_LEFT);
        EXPECT_EQ(CountMismatches(bitmap, reference), 0) << dpi;
    }
}

TEST_F(PostScriptRenderTest, AFileWhoseFirstLineIsDoubledPercentIsStillRenderedAndShown) {
    // gs's own EPS handling ignores such a file; the codec still crops and shows its page.
    std::vector<uint8_t> bytes = ReadBytes(Fixture("picture.eps"));
    // One more '%' turns "%!PS" into "%%!PS". The reference below is made from the unchanged file,
    // because gs would not crop the altered one. No resolution is set here, so the default has to
    // agree with the 72 given to Reference.
    bytes.insert(bytes.begin(), '%');
    BitmapHandle bitmap;
    ASSERT_EQ(Load(bytes, bitmap), RESULT_SUCCESS);
    EXPECT_EQ(CountMismatches(bitmap, Reference(Fixture("picture.eps"), 72)), 0);
}

TEST_F(PostScriptRenderTest, AProgramThatLoopsForeverAnswersTimeoutWithinTheLimit) {
    KernelSettings::SetRenderTimeLimitSeconds(1.5);
    BitmapHandle bitmap;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Load(Text("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n{} loop\n"), bitmap),
              RESULT_TIMEOUT);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound, just under the limit of 1.5 seconds, shows that the program was running
    // until it was stopped and did not fail at once. The upper one leaves room for starting and
    // ending the process on a busy machine.
    EXPECT_GE(seconds, 1.4);
    EXPECT_LT(seconds, 6.0);
    EXPECT_FALSE(bitmap.Flags.Allocated);
}

TEST_F(PostScriptRenderTest, AProgramWithAnErrorAnswersRendererError) {
    BitmapHandle bitmap;
    // `load` looks the name up and raises an error when no dictionary has it, so `exec` is not
    // reached.
    EXPECT_EQ(Load(Text("%!PS\n%%BoundingBox: 0 0 10 10\n/nosuchoperator load exec\n"), bitmap),
              RESULT_RENDERER);
    EXPECT_FALSE(bitmap.Flags.Allocated);
}

TEST_F(PostScriptRenderTest, SaferForbidsTheProgramToTouchFiles) {
    const std::string victim = scratch_.File("victim");
    WriteBytes(victim, Text("keep"));
    BitmapHandle bitmap;
    // The path is pasted into a PostScript string. Both checks are needed: the result shows that
    // the program was stopped with an error, the contents that the file was still there
    // afterwards.
    EXPECT_EQ(Load(Text("%!PS\n%%BoundingBox: 0 0 10 10\n(" + victim + ") deletefile\n"), bitmap),
              RESULT_RENDERER);
    EXPECT_EQ(ReadBytes(victim), Text("keep"));
}

TEST_F(PostScriptRenderTest, APercentSignInTheTemporaryDirectoryIsNoPageFormat) {
    TempDir odd;
    const std::string dir = odd.File("per%dcent");
    // gs replaces %d in an output file's name with the page number. If the directory's name
    // reached it unescaped, the page would be written to a path other than the one the codec reads
    // back.
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ScopedEnv tmpdir("TMPDIR", dir);
    BitmapHandle bitmap;
    EXPECT_EQ(Load(ReadBytes(Fixture("picture.eps")), bitmap), RESULT_SUCCESS);
}

TEST_F(FakeRendererTest, ACrashingInterpreterAnswersRendererError) {
    // `$$` is the shell's own process id, so the child ends by a signal and has no exit status of
    // its own to report.
    UseRenderer("kill -SEGV $$\n");
    BitmapHandle bitmap;
    EXPECT_EQ(Load(ReadBytes(Fixture("picture.eps")), bitmap), RESULT_RENDERER);
}

TEST_F(FakeRendererTest, AMissingInterpreterAnswersRendererError) {
    program_.emplace("PIXMORA_GHOSTSCRIPT", scratch_.File("no-such-program"));
    BitmapHandle bitmap;
    EXPECT_EQ(Load(ReadBytes(Fixture("picture.eps")), bitmap), RESULT_RENDERER);
}

TEST_F(FakeRendererTest, OutputOfAnotherSizeAnswersRendererError) {
    // Writes a 1 x 1 page wherever -sOutputFile= says.
    UseRenderer("for a; do case $a in -sOutputFile=*) printf 'P6\\n1 1\\n255\\nabc' > "
                "\"${a#-sOutputFile=}\";; esac; done\n");
    BitmapHandle bitmap;
    EXPECT_EQ(Load(ReadBytes(Fixture("picture.eps")), bitmap), RESULT_RENDERER);
}

// The thread's render outcome is the load's own: a page read natively after a rendered one
// shows no render.
TEST_F(FakeRendererTest, APageReadNativelyAfterARenderedOneShowsNoRender) {
    UseRenderer("exit 1\n");
    BitmapHandle rendered;
    EXPECT_EQ(Load(ReadBytes(Fixture("picture.eps")), rendered), RESULT_RENDERER);
    // Without this check the last expectation would also hold if `started` were never set at all.
    ASSERT_TRUE(Codecs::Siblings::LastRenderOutcome().started);
    const std::string native = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 2\n%%EndComments\n"
                               "/s 4 string def 4 2 scale\n"
                               "4 2 8 [4 0 0 -2 0 2] {currentfile s readhexstring pop} image\n"
                               "0011223344556677\nshowpage\n";
    BitmapHandle bitmap;
    ASSERT_EQ(Load(Text(native), bitmap), RESULT_SUCCESS);
    EXPECT_FALSE(Codecs::Siblings::LastRenderOutcome().started) << "the earlier file's render";
}

TEST_F(FakeRendererTest, TheWholeProcessGroupIsKilledAtTheLimit) {
    KernelSettings::SetRenderTimeLimitSeconds(1);
    const std::string marker = scratch_.File("grandchild-lived");
    AllowStandInToRunPrograms();
    // The background shell would create the marker 3 seconds after the start. The load returns
    // after about 1 second and the test then sleeps 3 more, so the marker is looked for at about 4
    // seconds, when a surviving child would have made it.
    UseRenderer("(sleep 3; touch '" + marker + "') &\nsleep 30\n");
    BitmapHandle bitmap;
    EXPECT_EQ(Load(ReadBytes(Fixture("picture.eps")), bitmap), RESULT_TIMEOUT);
    ::sleep(3);
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a child of the interpreter outlived it";
}

TEST_F(FakeRendererTest, TheInterpreterGetsAnArgumentVectorWithSaferAndNoGsOptions) {
    const std::string log = scratch_.File("arguments");
    AllowStandInToRunPrograms();
    // The script writes its arguments one to a line, then the number of environment entries that
    // begin with GS_OPTIONS=, for which grep -c prints 0 when there are none. It exits with 1
    // because it makes no page.
    UseRenderer("for a; do printf '%s\\n' \"$a\"; done > '" + log +
                "'\nenv | grep -c '^GS_OPTIONS=' >> '" + log + "'\nexit 1\n");
    ScopedEnv options("GS_OPTIONS", "-dNOSAFER");
    BitmapHandle bitmap;
    EXPECT_EQ(Load(ReadBytes(Fixture("picture.eps")), bitmap), RESULT_RENDERER);
    const std::vector<uint8_t> bytes = ReadBytes(log);
    // The newline in front lets the first argument be found as a whole line too, in the form
    // "\n...\n".
    const std::string text = "\n" + std::string(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("\n-dSAFER\n"), std::string::npos) << text;
    // The default anti-aliasing: drawn at four times the size, scaled down by gs.
    EXPECT_NE(text.find("\n-g400x200\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n-dDownScaleFactor=4\n"), std::string::npos) << text;
    // The page's origin is moved to the box's lower left corner, (10, 20), hence the negated
    // numbers.
    EXPECT_NE(text.find("-10.000000 -20.000000 translate"), std::string::npos) << text;
    EXPECT_NE(text.find("\n0\n"), std::string::npos) << "GS_OPTIONS reached the child: " << text;
}

TEST(PdfCodecTest, TextThatIsNotPostScriptIsAFormatErrorOnLoad) {
    PdfCodec codec;
    MemoryFileSystem files;
    KernelCodecsRedirects redirects = MemoryRedirects(files);
    BitmapHandle bitmap;
    FILEINFO info;
    files.Put("text.txt", Text("just words\n"));
    // The info call answers RESULT_NOT_RECOGNISED for such text, as the table above expects; a
    // load of it is a format error instead.
    EXPECT_EQ(LoadOf(codec, redirects, "text.txt", bitmap, info), RESULT_FORMAT);
}

} // namespace
} // namespace Pixmora::Kernel::Testing
