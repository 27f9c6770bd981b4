// --alpha mask: a picture's alpha kept in the EPS file as a masked image, which Ghostscript and
// Pillow (which renders through it) show transparent where the alpha is below half; the
// options it cannot go with are refused.

#include "tests/cli/CommandRunner.h"
#include "tests/cli/ImageFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace PixmoraTest {
namespace {

// Opaque red, transparent red, blue at alpha 128 (painted), green at alpha 127 (not).
std::string InPam() {
    // The length is given because the bytes include zeros: built from the bare pointer, the string
    // would end after its first byte. Four pixels of four bytes make 16.
    return RgbaPam(std::string("\xFF\x00\x00\xFF"
                               "\xFF\x00\x00\x00"
                               "\x00\x00\xFF\x80"
                               "\x00\xFF\x00\x7F",
                               16));
}

// The mask is all or nothing, so the alpha expected for each InPam() pixel is one of the two
// extremes: 128 becomes 255, 127 becomes 0.
constexpr unsigned char kAlpha[4] = {255, 0, 255, 0};

bool HaveGs() {
    return access("/usr/bin/gs", X_OK) == 0;
}

// The samples of a PAM file of 4 pixels of 4 bytes.
std::string PamPixels(const std::string& pam) {
    // Reading from the end makes the header's length irrelevant. A shorter file gives an empty
    // string, because size() - 16 would wrap round and make substr throw; the caller's size check
    // then reports it.
    return pam.size() >= 16 ? pam.substr(pam.size() - 16) : std::string();
}

TEST(AlphaMask, GhostscriptPaintsOnlyTheOpaquePixels) {
    if (!HaveGs()) {
        GTEST_SKIP() << "no gs";
    }
    for (const char* compress : {"none", "rle", "flate"}) {
        for (const char* mode : {"--color", "--cmyk", "--grey"}) {
            SCOPED_TRACE(std::string(compress) + " " + mode);
            TempDir dir;
            dir.Write("in.pam", InPam());
            // 72 dots per inch here and -r72 for Ghostscript make one image pixel one device
            // pixel, so the four pixels come back as four.
            std::vector<std::string> args = {"convert", "in.pam", "out.eps",    "--alpha", "mask",
                                             "--dpi",   "72",     "--compress", compress};
            // Grey is run by passing no colour option; "--grey" is only this loop's label for it.
            if (std::string(mode) != "--grey") {
                args.push_back(mode);
            }
            CommandResult r = RunCommand(args, dir.Path());
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, ""); // the alpha is kept: no warning
            EXPECT_NE(dir.Read("out.eps").find("%%LanguageLevel: 3\r\n"), std::string::npos);
            // The pngalpha device leaves unpainted places transparent, so the mask can be read off
            // the alpha channel of its output.
            ASSERT_EQ(std::system(("cd '" + dir.Path() +
                                   "' && /usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 "
                                   "-sDEVICE=pngalpha -sOutputFile=gs.png out.eps")
                                      .c_str()),
                      0);
            r = RunCommand({"convert", "gs.png", "gs.pam"}, dir.Path());
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string pixels = PamPixels(dir.Read("gs.pam"));
            // Stops the test on a short result, because the loop below indexes up to byte 15.
            ASSERT_EQ(pixels.size(), 16u);
            for (size_t x = 0; x < 4; ++x) {
                EXPECT_EQ(static_cast<unsigned char>(pixels[4 * x + 3]), kAlpha[x]) << x;
            }
            // Colours are compared only in the RGB run and only for the two painted pixels, at
            // byte offsets 0 and 8 (pixel 2 times 4 bytes).
            if (std::string(mode) == "--color") {
                EXPECT_EQ(pixels.substr(0, 3), std::string("\xFF\x00\x00", 3));
                EXPECT_EQ(pixels.substr(8, 3), std::string("\x00\x00\xFF", 3));
            }
        }
    }
}

TEST(AlphaMask, PillowShowsTheMask) {
    // A failed import makes python3 exit with a non-zero status, which skips the test instead of
    // failing it.
    if (!HaveGs() || std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no Pillow";
    }
    for (const char* compress : {"none", "flate"}) {
        SCOPED_TRACE(compress);
        TempDir dir;
        dir.Write("in.pam", InPam());
        ASSERT_EQ(RunCommand({"convert", "in.pam", "out.eps", "--alpha", "mask", "--color", "--dpi",
                              "72", "--compress", compress},
                             dir.Path())
                      .status,
                  0);
        // Pillow's plain load() shows the page's white where the mask leaves it; with
        // transparency, alpha 0 there.
        const std::string script =
            "from PIL import Image\n"
            "a = Image.open('out.eps'); a.load()\n"
            "b = Image.open('out.eps'); b.load(transparency=True)\n"
            "print(' '.join(str(a.getpixel((x, 0))) + str(b.getpixel((x, 0))[3]) "
            "for x in range(4)))\n";
        // Each pixel prints as the RGB tuple of the plain load with the alpha of the transparent
        // load straight after it, so the second, masked pixel reads "(255, 255, 255)0".
        dir.Write("show.py", script);
        ASSERT_EQ(std::system(
                      ("cd '" + dir.Path() + "' && /usr/bin/python3 show.py > shown.txt").c_str()),
                  0);
        EXPECT_EQ(dir.Read("shown.txt"),
                  "(255, 0, 0)255 (255, 255, 255)0 (0, 0, 255)255 (255, 255, 255)0\n");
    }
}

TEST(AlphaMask, RefusedWithWhatCannotHoldIt) {
    const struct {
        std::vector<std::string> extra;
        const char* error;
    } cases[] = {
        {{"--compress", "dct"}, "--alpha mask needs --compress none, rle or flate"},
        {{"--background", "white"}, "--alpha mask and --background exclude each other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        TempDir dir;
        dir.Write("in.pam", InPam());
        std::vector<std::string> args = {"convert", "in.pam", "out.eps", "--alpha=mask"};
        // The conflicting option joins a command that is otherwise complete, so the error has to
        // come from the combination.
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CommandResult r = RunCommand(args, dir.Path());
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace PixmoraTest
