// convert: the files it writes, round trips through EPS, and output that appears whole or not
// at all.

#include "CommandRunner.h"
#include "ImageFiles.h"
#include "tests/support/RasterEps.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace PixmoraTest {
namespace {

using Pixmora::Tests::TwoByTwoEps;

// GoogleTest builds a new fixture for each test, so every test starts with its own directory and
// file names can be reused between tests.
class Convert : public ::testing::Test {
protected:
    CommandResult Run(const std::vector<std::string>& args,
                      std::optional<rlim_t> fileSizeLimit = std::nullopt) {
        return RunCommand(args, dir.Path(), fileSizeLimit);
    }
    // For conversions that must succeed without printing anything. The ASSERT leaves only this
    // helper, not the calling test, so after a failure the test goes on and its later checks may
    // fail as well.
    void ExpectRuns(const std::vector<std::string>& args) {
        const CommandResult r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
    }

    TempDir dir;
};

TEST_F(Convert, TwoByTwoPgmGivesTheSameBytesAsTheCodec) {
    dir.Write("two.pgm", Pgm(2, 2, {0x00, 0xFF, 0x80, 0x0A}));
    ExpectRuns({"convert", "two.pgm", "two.eps"});
    EXPECT_EQ(dir.Read("two.eps"), TwoByTwoEps());
    // The literal size holds the file to a fixed length even if the helper that builds the
    // expected bytes changes.
    EXPECT_EQ(dir.Read("two.eps").size(), 376u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"two.eps", "two.pgm"}));
}

// --sync only waits for the disk: the files are the same, by the codec and by the command's own
// writers alike.
TEST_F(Convert, SyncWritesTheSameFiles) {
    dir.Write("two.pgm", Pgm(2, 2, {0x00, 0xFF, 0x80, 0x0A}));
    // The flag stands before the operands here and after them below, and both places must be
    // accepted.
    ExpectRuns({"convert", "--sync", "two.pgm", "two.eps"});
    EXPECT_EQ(dir.Read("two.eps"), TwoByTwoEps());
    ExpectRuns({"convert", "two.eps", "back.pgm", "--sync"});
    EXPECT_EQ(dir.Read("back.pgm"), Pgm(2, 2, {0x00, 0xFF, 0x80, 0x0A}));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"back.pgm", "two.eps", "two.pgm"}));
}

TEST_F(Convert, GreyRoundTripsThroughEpsKeepEverySample) {
    struct Size {
        int width;
        int height;
    };
    // Widths around the 60-sample line of the EPS data.
    for (const Size s : {Size{1, 1}, Size{2, 2}, Size{59, 3}, Size{60, 2}, Size{61, 4},
                         Size{120, 2}, Size{321, 7}}) {
        // The widths fall just below, at and just above 60, then at two full lines (120) and at 5
        // x 60 + 21 = 321, where a slip in wrapping or joining the data lines would lose or shift
        // samples.
        const std::vector<uint8_t> samples = Gradient(s.width, s.height);
        dir.Write("in.pgm", Pgm(s.width, s.height, samples));
        ExpectRuns({"convert", "in.pgm", "mid.eps"});
        ExpectRuns({"convert", "mid.eps", "out.pgm"});
        EXPECT_EQ(dir.Read("out.pgm"), Pgm(s.width, s.height, samples)) << s.width;

        // The same EPS file is also read into a PNG, which checks that a grey picture is written
        // as 8-bit grey and not widened to RGB.
        ExpectRuns({"convert", "mid.eps", "out.png"});
        const PngPicture png = ReadPngFile(dir.Read("out.png"), PNG_FORMAT_GRAY);
        ASSERT_TRUE(png.ok) << s.width;
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_GRAY);
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(png.width, static_cast<uint32_t>(s.width));
        EXPECT_EQ(png.height, static_cast<uint32_t>(s.height));
        EXPECT_EQ(png.pixels, samples) << s.width;
    }
}

TEST_F(Convert, ColourBecomesItsLumaInEps) {
    dir.Write("colour.ppm", Pnm("P6", 3, 1, 255, {255, 0, 0, 0, 255, 0, 10, 20, 200}));
    ExpectRuns({"convert", "colour.ppm", "grey.eps"});
    ExpectRuns({"convert", "grey.eps", "grey.pgm"});
    // (299 R + 587 G + 114 B) / 1000, rounded.
    EXPECT_EQ(PnmSamples(dir.Read("grey.pgm")), (std::vector<uint8_t>{76, 150, 38}));
}

// A real picture takes the path PNG to EPS to PNG, and the luma of each original pixel is worked
// out here again, so the expected values do not come from the command.
TEST_F(Convert, TheBundledSampleConvertsToEpsAndBack) {
    const std::string sample = std::string(PIXMORA_SOURCE_DIR) + "/samples/pixmora.png";
    ExpectRuns({"convert", sample, "sample.eps"});
    ExpectRuns({"convert", "sample.eps", "sample.png"});
    std::ifstream in(sample, std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), {});
    const PngPicture rgb = ReadPngFile(original, PNG_FORMAT_RGB);
    const PngPicture grey = ReadPngFile(dir.Read("sample.png"), PNG_FORMAT_GRAY);
    ASSERT_TRUE(rgb.ok);
    ASSERT_TRUE(grey.ok);
    // One grey sample for three RGB samples; the loop indexes both pictures by this ratio, so it
    // must hold before the loop starts.
    ASSERT_EQ(grey.pixels.size(), rgb.pixels.size() / 3);
    for (size_t i = 0; i < grey.pixels.size(); ++i) {
        // Adding 500 before the integer division rounds to the nearest value: a sum of 37530
        // becomes 38030 / 1000 = 38, where plain division would give 37.
        const unsigned luma = (299u * rgb.pixels[3 * i] + 587u * rgb.pixels[3 * i + 1] +
                               114u * rgb.pixels[3 * i + 2] + 500u) /
                              1000u;
        ASSERT_EQ(grey.pixels[i], luma) << "pixel " << i;
    }
}

// Each case gives one kind of bitmap and the PNG bit depth and colour type it must get. For the
// PBM, 0xA0 starts with the bits 1, 0, 1, which are black, white, black and so read back as 0,
// 255, 0.
TEST_F(Convert, PngOutputFollowsTheBitmapsKind) {
    struct Case {
        const char* input;
        std::string bytes;
        int bitDepth;
        int colourType;
        uint32_t format;
        std::vector<uint8_t> pixels;
    };
    const Case cases[] = {
        // PBM: 1 is black; a 1-bit picture stays 1 bit.
        {"bits.pbm",
         Pnm("P4", 3, 1, 0, {0xA0}),
         1,
         PNG_COLOR_TYPE_GRAY,
         PNG_FORMAT_GRAY,
         {0, 255, 0}},
        {"grey.pgm", Pgm(2, 1, {3, 250}), 8, PNG_COLOR_TYPE_GRAY, PNG_FORMAT_GRAY, {3, 250}},
        {"colour.ppm",
         Pnm("P6", 2, 1, 255, {1, 2, 3, 4, 5, 6}),
         8,
         PNG_COLOR_TYPE_RGB,
         PNG_FORMAT_RGB,
         {1, 2, 3, 4, 5, 6}},
        {"alpha.pam",
         "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
         "\x01\x02\x03\x04\x05\x06\x07\x08",
         8,
         PNG_COLOR_TYPE_RGB_ALPHA,
         PNG_FORMAT_RGBA,
         {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        dir.Write(c.input, c.bytes);
        ExpectRuns({"convert", c.input, "out.png"});
        // ReadPngFile is asked for the format of the case, so the pixels compare directly; the
        // depth and colour type are checked separately because 1-bit grey is read here as samples
        // of 0 and 255.
        const PngPicture png = ReadPngFile(dir.Read("out.png"), c.format);
        ASSERT_TRUE(png.ok) << c.input;
        EXPECT_EQ(png.bitDepth, c.bitDepth) << c.input;
        EXPECT_EQ(png.colourType, c.colourType) << c.input;
        EXPECT_EQ(png.pixels, c.pixels) << c.input;
        // And the PNG reads back to the same picture.
        ExpectRuns({"convert", "out.png", "again.pam"});
        // PAM can hold 1-bit, grey, RGB and alpha pictures alike, so comparing the two files shows
        // that going through PNG lost neither the kind nor a sample.
        ExpectRuns({"convert", c.input, "direct.pam"});
        EXPECT_EQ(dir.Read("again.pam"), dir.Read("direct.pam")) << c.input;
    }
}

TEST_F(Convert, PnmOutputByExtension) {
    dir.Write("colour.ppm", Pnm("P6", 2, 1, 255, {255, 255, 255, 100, 100, 100}));
    // Nine pixels need two bytes a row: the top bit of each byte makes the first and the ninth
    // pixel black, and the other seven bits of the second byte are padding.
    dir.Write("bits.pbm", Pnm("P4", 9, 1, 0, {0x80, 0x80}));
    // The header has no TUPLTYPE, so four components alone must be taken as RGB with alpha; the
    // c.pnm case expects the type to be written out.
    dir.Write("alpha.pam", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nENDHDR\n\x09\x08\x07\x06");
    struct Case {
        const char* input;
        const char* output;
        std::string expected;
    };
    // The extension sets the format, in capitals too, while .pnm follows the picture: P4 for 1
    // bit, P6 for colour, P7 where there is alpha. In PBM a 1 is black but in PAM a 0 is, so b.pam
    // has its bits the other way round. The alpha picture (9, 8, 7) gives luma 8.185, so 8, and
    // its alpha value 6 is dropped.
    const Case cases[] = {
        {"colour.ppm", "a.pgm", Pgm(2, 1, {255, 100})},
        {"colour.ppm", "a.pbm", Pnm("P4", 2, 1, 0, {0x40})}, // 100 is below 128: black
        {"colour.ppm", "a.pnm", Pnm("P6", 2, 1, 255, {255, 255, 255, 100, 100, 100})},
        {"colour.ppm", "a.pam",
         "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n"
         "\xff\xff\xff\x64\x64\x64"},
        {"bits.pbm", "b.pnm", Pnm("P4", 9, 1, 0, {0x80, 0x80})},
        {"bits.pbm", "b.pgm", Pgm(9, 1, {0, 255, 255, 255, 255, 255, 255, 255, 0})},
        {"bits.pbm", "b.pam",
         Bytes("P7\nWIDTH 9\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n"
               "\x00\x01\x01\x01\x01\x01\x01\x01\x00")},
        {"alpha.pam", "c.pnm",
         "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
         "\x09\x08\x07\x06"},
        {"alpha.pam", "c.ppm", Pnm("P6", 1, 1, 255, {9, 8, 7})},
        {"alpha.pam", "C.PGM", Pgm(1, 1, {8})},
    };
    for (const Case& c : cases) {
        ExpectRuns({"convert", c.input, c.output});
        EXPECT_EQ(dir.Read(c.output), c.expected) << c.input << " -> " << c.output;
    }
}

// Two outcomes pass: either the file is saved and reads back to the same samples, or the command
// reports that it cannot save and leaves no output.
TEST_F(Convert, TiffOutputGoesThroughTheTifCodec) {
    const std::vector<uint8_t> samples = Gradient(5, 3);
    dir.Write("in.pgm", Pgm(5, 3, samples));
    const CommandResult r = Run({"convert", "in.pgm", "out.tif"});
    if (r.status != 0) {
        // A TIF codec without saving is reported with its result.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("cannot save as TIF"), std::string::npos) << r.err;
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"in.pgm"});
        return;
    }
    const std::string tiff = dir.Read("out.tif");
    ASSERT_GE(tiff.size(), 4u);
    // The two TIFF byte orders are both accepted. The length 4 is passed because the marks contain
    // a zero byte, at which a C string would end.
    EXPECT_TRUE(tiff.compare(0, 4, "II*\0", 4) == 0 || tiff.compare(0, 4, "MM\0*", 4) == 0);
    ExpectRuns({"convert", "out.tif", "back.pgm"});
    EXPECT_EQ(dir.Read("back.pgm"), Pgm(5, 3, samples));
}

TEST_F(Convert, InputKindIsDecidedByContent) {
    // A PGM named .png, and a PNG named .pgm, are read for what they are.
    dir.Write("grey.png", Pgm(2, 1, {1, 2}));
    // The input holds PGM bytes under a .png name, so copying them would not do: real.png must be
    // a true PNG, which the next conversions read.
    ExpectRuns({"convert", "grey.png", "real.png"});
    ExpectRuns({"convert", "real.png", "real.pgm"});
    EXPECT_EQ(dir.Read("real.pgm"), Pgm(2, 1, {1, 2}));
    ExpectRuns({"convert", "real.png", "disguised.eps"});
    ExpectRuns({"convert", "disguised.eps", "x.pgm"});
    EXPECT_EQ(dir.Read("x.pgm"), Pgm(2, 1, {1, 2}));

    dir.Write("fake.png", "not a picture at all");
    const CommandResult r = Run({"convert", "fake.png", "out.eps"});
    EXPECT_EQ(r.status, 1);
    // For content that fits no known kind the message also names the kind the extension suggests,
    // and the status is 1, not 2.
    EXPECT_NE(r.err.find("fake.png: not recognised (the name says PNG, the content does not)"),
              std::string::npos)
        << r.err;
}

// Failures leave neither the output nor a temporary file, and an existing output as it was.
TEST_F(Convert, FailedConvertLeavesNothingBehind) {
    // Noise, so that no output format makes it small.
    std::vector<uint8_t> noise(300 * 300);
    // The fixed seed gives the same noise on every run. The unsigned product wraps by definition,
    // and the top byte is taken because the low bits of such a generator repeat after short
    // periods.
    uint32_t seed = 12345;
    for (uint8_t& v : noise) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<uint8_t>(seed >> 24);
    }
    dir.Write("big.pgm", Pgm(300, 300, noise));
    dir.Write("short.pgm", "P5\n10 10\n255\n\x01\x02\x03");
    // The signature is right, so the file is recognised as PNG and fails later with RESULT_FORMAT;
    // with a wrong signature it would count as not recognised.
    dir.Write("bad.png", std::string("\x89PNG\r\n\x1a\n", 8) + "garbage garbage garbage");
    dir.Write("keep.eps", "old contents");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::optional<rlim_t> fileSizeLimit;
        const char* result;
    };
    // The limit of 4096 bytes is far below the 90,000 samples of big.pgm, so these writes break
    // off partway, when some output already exists. The last two rows fail for a reason in the
    // output path instead.
    const Case cases[] = {
        {"truncated input", {"convert", "short.pgm", "new.eps"}, std::nullopt, "RESULT_FILE_READ"},
        {"truncated input over an existing output",
         {"convert", "short.pgm", "keep.eps"},
         std::nullopt,
         "RESULT_FILE_READ"},
        {"broken PNG", {"convert", "bad.png", "keep.eps"}, std::nullopt, "RESULT_FORMAT"},
        {"EPS write fails", {"convert", "big.pgm", "keep.eps"}, 4096, "RESULT_FILE_WRITE"},
        {"PNG write fails", {"convert", "big.pgm", "new.png"}, 4096, "RESULT_FILE_WRITE"},
        {"PGM write fails", {"convert", "big.pgm", "keep.pgm"}, 4096, "RESULT_FILE_WRITE"},
        {"output is a directory",
         {"convert", "big.pgm", "adir.pgm"},
         std::nullopt,
         "RESULT_FILE_WRITE"},
        {"no such directory",
         {"convert", "big.pgm", "nodir/new.pgm"},
         std::nullopt,
         "RESULT_FILE_CREATE"},
    };
    std::filesystem::create_directory(dir / "adir.pgm");
    // Taken after the directory is made, so the listing holds everything the cases start from.
    const auto before = dir.Names();
    for (const Case& c : cases) {
        const CommandResult r = Run(c.args, c.fileSizeLimit);
        EXPECT_EQ(r.status, 2) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.result), std::string::npos) << c.what << "\n" << r.err;
        // An unchanged listing rules out a partial output, such as new.png or keep.pgm, and a
        // leftover temporary file under any name. It cannot show that keep.eps was overwritten, so
        // the contents are compared next.
        EXPECT_EQ(dir.Names(), before) << c.what;
        EXPECT_EQ(dir.Read("keep.eps"), "old contents") << c.what;
    }
}

TEST_F(Convert, OutputReplacesAnOldFileWithTheUsualPermissions) {
    dir.Write("in.pgm", Pgm(1, 1, {42}));
    dir.Write("out.pgm", "old");
    ExpectRuns({"convert", "in.pgm", "out.pgm"});
    EXPECT_EQ(dir.Read("out.pgm"), Pgm(1, 1, {42}));
    // umask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat((dir / "out.pgm").c_str(), &st), 0);
    // The new file must have the mode that an ordinary creation gives: with a mask of 022 this is
    // 0666 & ~022 = 0644. A temporary file made private and then renamed would fail here.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    // Converting a file onto itself works: it is read whole before it is replaced.
    ExpectRuns({"convert", "out.pgm", "out.pgm"});
    EXPECT_EQ(dir.Read("out.pgm"), Pgm(1, 1, {42}));
}

} // namespace
} // namespace PixmoraTest
