// The JSON answers: info's snake_case keys (with the old FILEINFO names beside them), the box
// comments, DSC fields and previews, failures with their names and the system's error; convert
// and the batch one object a file.

#include "CommandRunner.h"
#include "ImageFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace PixmoraTest {
namespace {

// Matches anywhere in the text, so the order of members is checked only within one part, not
// between parts.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(JsonShapes, InfoTellsBoxesDscFieldsAndPreviews) {
    TempDir dir;
    // Four by two samples at 72 dpi make one pixel one point, which is why both boxes below are
    // expected as 0 0 4 2.
    dir.Write("in.pgm", Pgm(4, 2, {0, 50, 100, 150, 200, 250, 255, 5}));
    ASSERT_EQ(RunCommand({"convert", "in.pgm", "r.eps", "--dpi", "72"}, dir.Path()).status, 0);
    // Inserting after the first newline keeps the %! line first and puts the new fields among the
    // header comments. This must come before the previews are added, as both preview files are
    // made from page.eps.
    std::string page = dir.Read("r.eps");
    // DSC fields after the first line.
    page.insert(page.find('\n') + 1, "%%Creator: (test maker)\n%%Title: (a page)\n"
                                     "%%LanguageLevel: 2\n%%DocumentData: Clean7Bit\n");
    dir.Write("page.eps", page);
    ASSERT_EQ(RunCommand({"preview", "add", "--format", "epsi", "page.eps", "epsi.eps"}, dir.Path())
                  .status,
              0);
    // Without --format the result is a DOS EPS file with a TIFF preview, as the checks on dos_eps
    // and kind below show.
    ASSERT_EQ(RunCommand({"preview", "add", "page.eps", "dos.eps"}, dir.Path()).status, 0);

    const CommandResult r =
        RunCommand({"info", "--json", "page.eps", "epsi.eps", "dos.eps"}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string first = r.out.substr(0, r.out.find('\n'));
    // The parts with R"x( need that delimiter because their text holds a parenthesis followed by a
    // quote, which would end a plain raw string.
    for (const char* part :
         {R"("codec":"EPS","Format":16,"Width":4,)", R"("result_name":"RESULT_SUCCESS")",
          R"("format":16,"width":4,"height":2,"bits_per_pixel":8,)", R"("color_space":"Gray")",
          R"("dos_eps":false,"bounding_box":[0,0,4,2],"hires_bounding_box":[0,0,4,2])",
          // The writer's own %%CreationDate stands between them.
          R"x("dsc":{"creator":"(test maker)","title":"(a page)",)x",
          R"x("language_level":"2","document_data":"Clean7Bit"})x", R"("previews":[])"}) {
        EXPECT_TRUE(Has(first, part)) << part << "\n" << first;
    }
    // Holds everything after the first line, so the objects of epsi.eps and dos.eps together; the
    // checks below do not say which of the two lines matched.
    const std::string second = r.out.substr(first.size() + 1);
    EXPECT_TRUE(Has(second, R"("previews":[{"kind":"epsi","length":)")) << second;
    EXPECT_TRUE(Has(second, R"(,"width":4,"height":2,"depth":8}])")) << second;
    EXPECT_TRUE(Has(second, R"("dos_eps":true,)")) << second;
    EXPECT_TRUE(Has(second, R"("previews":[{"kind":"tiff","length":)")) << second;
    // Searches all three objects: a successful info carries no message member.
    EXPECT_FALSE(Has(r.out, "\"message\""));
}

TEST(JsonShapes, FailuresNameTheirResultAndTheSystemsError) {
    TempDir dir;
    dir.Write("junk.bin", "not an image at all");
    const CommandResult r = RunCommand({"info", "--json", "missing.eps", "junk.bin"}, dir.Path());
    EXPECT_NE(r.status, 0);
    const std::string first = r.out.substr(0, r.out.find('\n'));
    EXPECT_TRUE(Has(first, R"("result":-10,)")) << first;
    EXPECT_TRUE(Has(first, R"("result_name":"RESULT_FILE_OPEN")")) << first;
    EXPECT_TRUE(Has(first, R"("message":")")) << first;
    // This is the C library's English text for a file that does not exist, so the check depends on
    // the locale the command runs in.
    EXPECT_TRUE(Has(first, R"("system_error":"No such file or directory")")) << first;
    const std::string second = r.out.substr(first.size() + 1);
    EXPECT_TRUE(Has(second, R"("result":0,)")) << second;
    EXPECT_TRUE(Has(second, R"("result_name":"RESULT_NOT_RECOGNISED")")) << second;
    // junk.bin opens and reads without trouble, so there is no system error to tell and the member
    // is left out, not set to null.
    EXPECT_FALSE(Has(second, "system_error")) << second;
}

TEST(JsonShapes, ConvertAndTheBatchPrintOneObjectAFile) {
    TempDir dir;
    dir.Write("a.pgm", Pgm(2, 2, {1, 2, 3, 4}));
    CommandResult r = RunCommand({"convert", "--json", "a.pgm", "a.eps"}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The expected size is taken from the written file, so it follows any change in the EPS
    // writer. The prefix stops at seconds, whose value differs from run to run.
    EXPECT_EQ(r.out.find(R"({"input":"a.pgm","output":"a.eps","codec":"PNM","size":)" +
                         std::to_string(dir.Read("a.eps").size()) +
                         R"(,"result":1,"result_name":"RESULT_SUCCESS","message":"","seconds":)"),
              0u)
        << r.out;
    r = RunCommand({"convert", "--json", "missing.eps", "b.png"}, dir.Path());
    EXPECT_EQ(r.status, 2);
    // With no input read, both codec and size are null, though the members stay in place.
    EXPECT_TRUE(Has(r.out, R"("codec":null,"size":null,"result":-10,)")) << r.out;

    // Gives the batch an EPS input beside the PGM, so that its lines show two different codecs.
    ASSERT_EQ(RunCommand({"convert", "a.eps", "b.eps"}, dir.Path()).status, 0);
    // With -o and --to the output name is built from the input's: a.pgm becomes out/a.png. The
    // missing file stands last, and its line names the output it would have had.
    r = RunCommand(
        {"convert", "--json", "a.pgm", "b.eps", "missing.eps", "-o", "out", "--to", "png"},
        dir.Path());
    // One failed input sets the status for the batch, while the other two still report their
    // codecs.
    EXPECT_EQ(r.status, 2);
    size_t lines = 0;
    for (const char c : r.out) {
        lines += c == '\n' ? 1 : 0;
    }
    EXPECT_EQ(lines, 3u) << r.out;
    // Position 0 fixes a.pgm as the first line; the order of the other two is not checked.
    EXPECT_EQ(r.out.find(R"({"input":"a.pgm","output":"out/a.png","codec":"PNM",)"), 0u) << r.out;
    EXPECT_TRUE(Has(r.out, R"({"input":"b.eps","output":"out/b.png","codec":"EPS",)")) << r.out;
    EXPECT_TRUE(Has(r.out, R"({"input":"missing.eps","output":"out/missing.png","codec":null,)"))
        << r.out;
    // Asking for JSON while the output is - ends with status 2.
    EXPECT_EQ(RunCommand({"convert", "--json", "a.pgm", "-", "--to", "png"}, dir.Path()).status, 2);
}

} // namespace
} // namespace PixmoraTest
