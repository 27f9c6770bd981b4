// The command's own PNM reader: every magic number, maxvals, comments, and the files it refuses.

#include "CommandRunner.h"
#include "ImageFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PixmoraTest {
namespace {

// Builds a P7 file: the header lines in a fixed order, then the samples as raw bytes straight
// after the newline of ENDHDR. Expected outputs are built with it too and compared byte for byte,
// so this order has to match what the command writes. A string literal passed as samples ends at
// its first zero byte, so samples that contain one need a std::string with an explicit length.
std::string Pam(int width, int height, int depth, int maxval, const char* tuple,
                const std::string& samples) {
    return "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
           "\nDEPTH " + std::to_string(depth) + "\nMAXVAL " + std::to_string(maxval) +
           "\nTUPLTYPE " + tuple + "\nENDHDR\n" + samples;
}

TEST(PnmInput, ReadsEveryKind) {
    struct Case {
        const char* what;
        std::string input;
        const char* output; // extension of the output
        // The whole output file, header included, so a change in the header layout fails here as
        // well.
        std::string expected;
    };
    // Samples are scaled to 0..255 and rounded to nearest: 7 of 15 gives 119, 500 of 1000 (0x01F4)
    // gives 127.5 and so 128, and 256 of 65535 (0x0100) gives 0.996 and so 1. In P1 a 1 is black,
    // hence 0 in the grey output. A P4 row of 10 pixels takes two bytes, and its six padding bits
    // come back as zero: 0x7F becomes 0x40.
    const Case cases[] = {
        {"P1 with comments and no separators", "P1\n# a comment\n3 2 # more\n010\n1 1 0\n", "pgm",
         Pgm(3, 2, {255, 0, 255, 0, 0, 255})},
        {"P1 digits run together", "P1 4 1 1001", "pgm", Pgm(4, 1, {0, 255, 255, 0})},
        {"P2 maxval 15", "P2\n2 2\n15\n0 15\n# inside the data\n7 8\n", "pgm",
         Pgm(2, 2, {0, 255, 119, 136})},
        {"P2 maxval 65535", "P2 1 2 65535 65535 32768", "pgm", Pgm(1, 2, {255, 128})},
        {"P3", "P3\n2 1\n255\n1 2 3  4 5 6\n", "ppm", Pnm("P6", 2, 1, 255, {1, 2, 3, 4, 5, 6})},
        {"P4 with padding bits", Pnm("P4", 10, 2, 0, {0xC0, 0x7F, 0x00, 0x40}), "pbm",
         Pnm("P4", 10, 2, 0, {0xC0, 0x40, 0x00, 0x40})},
        {"P5", Pgm(3, 1, {0, 128, 255}), "pgm", Pgm(3, 1, {0, 128, 255})},
        {"P5 maxval 1", Pnm("P5", 2, 1, 1, {0, 1}), "pgm", Pgm(2, 1, {0, 255})},
        {"P5 maxval 1000, two bytes", Pnm("P5", 2, 1, 1000, {0x03, 0xE8, 0x01, 0xF4}), "pgm",
         Pgm(2, 1, {255, 128})},
        {"P6 maxval 65535", Pnm("P6", 1, 1, 65535, {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00}), "ppm",
         Pnm("P6", 1, 1, 255, {255, 128, 0})},
        {"P6 with a comment before maxval", "P6 1 1 #c\n255\n\x0a\x0b\x0c", "ppm",
         Pnm("P6", 1, 1, 255, {10, 11, 12})},
        {"P7 grey", Pam(2, 1, 1, 255, "GRAYSCALE", "\x05\x06"), "pgm", Pgm(2, 1, {5, 6})},
        {"P7 black and white", Pam(2, 1, 1, 1, "BLACKANDWHITE", std::string("\x00\x01", 2)), "pgm",
         Pgm(2, 1, {0, 255})},
        {"P7 grey with alpha", Pam(1, 1, 2, 255, "GRAYSCALE_ALPHA", "\x10\x20"), "pam",
         Pam(1, 1, 4, 255, "RGB_ALPHA", "\x10\x10\x10\x20")},
        {"P7 RGB", Pam(1, 1, 3, 255, "RGB", "\x01\x02\x03"), "ppm",
         Pnm("P6", 1, 1, 255, {1, 2, 3})},
        {"P7 four components, 16 bits",
         Pam(1, 1, 4, 65535, "CMYK", std::string("\xff\xff\x00\x00\x80\x00\x01\x00", 8)), "pam",
         Pam(1, 1, 4, 255, "RGB_ALPHA", std::string("\xff\x00\x80\x01", 4))},
        {"P7 with comments and no tuple type",
         "P7\n# hello\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x2a", "pgm",
         Pgm(1, 1, {42})},
    };
    TempDir dir;
    for (const Case& c : cases) {
        dir.Write("in.img", c.input);
        // No argument names a format and in.img has no PNM extension, so the output name alone
        // tells the command what to write.
        const std::string out = std::string("out.") + c.output;
        const CommandResult r = RunCommand({"convert", "in.img", out}, dir.Path());
        // The cases share one directory and reuse the output names. Stopping at the first failed
        // conversion keeps a file left by an earlier case from being compared.
        ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
        EXPECT_EQ(dir.Read(out), c.expected) << c.what;
    }
}

TEST(PnmInput, RefusesMalformedTruncatedAndHugeFiles) {
    struct Case {
        const char* what;
        std::string input;
        const char* result;
    };
    // The expected code separates three kinds of failure. Headers and sample values that break the
    // format give RESULT_FORMAT, for example 0x03E9 = 1001 with a maxval of 1000. A good header
    // with too little data gives RESULT_FILE_READ: 2 x 2 two-byte samples need 8 bytes and get 6.
    // Sizes that fit in 32 bits but multiply to a huge picture give RESULT_NO_MEMORY; the PAM case
    // comes to 1.6e19 samples, more than a signed 64-bit integer holds.
    const Case cases[] = {
        {"no size", "P5\n", "RESULT_FORMAT"},
        {"width 0", "P5 0 1 255 ", "RESULT_FORMAT"},
        {"no maxval", "P5 1 1 \x01", "RESULT_FORMAT"},
        {"maxval 0", "P5 1 1 0 \x01", "RESULT_FORMAT"},
        {"maxval above 65535", "P5 1 1 65536 \x01\x01", "RESULT_FORMAT"},
        {"width beyond 32 bits", "P5 99999999999 1 255 \x01", "RESULT_FORMAT"},
        {"no white space before the raster", "P5 1 1 255\x01", "RESULT_FORMAT"},
        {"sample above maxval, raw", Pnm("P5", 2, 1, 100, {50, 101}), "RESULT_FORMAT"},
        {"sample above maxval, two bytes", Pnm("P5", 1, 1, 1000, {0x03, 0xE9}), "RESULT_FORMAT"},
        {"sample above maxval, plain", "P2 2 1 10 5 11", "RESULT_FORMAT"},
        {"not a number in plain data", "P3 1 1 255 1 x 3", "RESULT_FORMAT"},
        {"PBM digit other than 0 or 1", "P1 2 1 0 2", "RESULT_FORMAT"},
        {"truncated raw raster", "P6 4 4 255\n\x01\x02\x03", "RESULT_FILE_READ"},
        {"truncated two-byte raster", Pnm("P5", 2, 2, 65535, {1, 2, 3, 4, 5, 6}),
         "RESULT_FILE_READ"},
        {"truncated plain raster", "P2 3 3 255 1 2 3 4 5 6 7 8", "RESULT_FILE_READ"},
        {"truncated PBM", Pnm("P4", 16, 3, 0, {0, 0, 0, 0}), "RESULT_FILE_READ"},
        {"PAM without ENDHDR", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n", "RESULT_FORMAT"},
        {"PAM without DEPTH", "P7\nWIDTH 1\nHEIGHT 1\nMAXVAL 255\nENDHDR\n\x01", "RESULT_FORMAT"},
        {"PAM depth 5", Pam(1, 1, 5, 255, "X", "\x01\x02\x03\x04\x05"), "RESULT_FORMAT"},
        {"PAM unknown line", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nCOLOUR red\nENDHDR\n\x01",
         "RESULT_FORMAT"},
        {"PAM twice WIDTH", "P7\nWIDTH 1\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x01\x01",
         "RESULT_FORMAT"},
        {"PAM line too long", "P7\n" + std::string(5000, '#') + "\nENDHDR\n", "RESULT_FORMAT"},
        // Far more pixels than the kernel allows, in a file of a few bytes: refused before any
        // memory is taken.
        {"huge", "P5 100000 100000 255\n\x01", "RESULT_NO_MEMORY"},
        {"huge PAM", Pam(2000000000, 2000000000, 4, 255, "RGB_ALPHA", "\x01"), "RESULT_NO_MEMORY"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        dir.Write("in.img", c.input);
        const CommandResult r = RunCommand({"convert", "in.img", "out.pgm"}, dir.Path());
        EXPECT_EQ(r.status, 2) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.result), std::string::npos) << c.what << "\n" << r.err;
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the program and the input file.
        EXPECT_EQ(r.err.rfind("pixmora-eps: in.img: ", 0), 0u) << c.what << "\n" << r.err;
        // Checked after each case, because a refused input must not leave even a partial output
        // behind.
        EXPECT_FALSE(dir.Exists("out.pgm")) << c.what;
    }
}

} // namespace
} // namespace PixmoraTest
