// pixmora-eps convert to EPS with --color, --compress, --dpi and --preview: every file is read
// back, pixel for pixel, by our own codecs, by Ghostscript at the file's resolution, by Pillow
// and ImageMagick, and its DOS EPS sections listed by epstool. A reader that is not installed is
// skipped; our own codec for the hexadecimal layouts never is.

#include "CommandRunner.h"
#include "ImageFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace PixmoraTest {
namespace {

constexpr const char* GS = "/usr/bin/gs";
constexpr const char* PYTHON = "/usr/bin/python3";
constexpr const char* MAGICK = "/usr/bin/convert-im6.q16";
constexpr const char* EPSTOOL = "/usr/bin/epstool";

bool Have(const char* tool) {
    return access(tool, X_OK) == 0;
}

// Runs `argv` (a full path first) in `directory` with `environment` added; stdout goes to the
// file `capture` in it (or nowhere). The exit status, or -1.
int RunTool(const std::vector<std::string>& argv, const std::string& directory,
            const std::vector<std::string>& environment = {}, const std::string& capture = {}) {
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& word : words) {
        args.push_back(word.data());
    }
    args.push_back(nullptr);
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C", "HOME=" + directory};
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const std::string out = capture.empty() ? "/dev/null" : directory + "/" + capture;
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int n = open("/dev/null", O_RDWR);
        if (o < 0 || n < 0 || chdir(directory.c_str()) != 0) {
            _exit(127);
        }
        dup2(n, 0);
        dup2(o, 1);
        dup2(n, 2);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0) {
    }
    return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Rgb {
    int width = 0, height = 0;
    std::vector<uint8_t> samples; // R, G, B per pixel
    bool operator==(const Rgb&) const = default;
};

// A P6 file with maxval 255, as gs, Pillow, ImageMagick and pixmora-eps write it.
Rgb ReadPpm(const std::string& bytes) {
    Rgb picture;
    size_t at = 0;
    const auto number = [&]() -> int {
        while (at < bytes.size() &&
               (std::isspace(static_cast<unsigned char>(bytes[at])) || bytes[at] == '#')) {
            if (bytes[at] == '#') {
                at = bytes.find('\n', at);
                at = at == std::string::npos ? bytes.size() : at;
            }
            ++at;
        }
        int value = 0;
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) {
            value = value * 10 + (bytes[at++] - '0');
        }
        return value;
    };
    if (bytes.compare(0, 2, "P6") != 0) {
        return picture;
    }
    at = 2;
    picture.width = number();
    picture.height = number();
    if (number() != 255) {
        return {};
    }
    ++at;
    const size_t size = static_cast<size_t>(picture.width) * picture.height * 3;
    if (bytes.size() - at < size) {
        return {};
    }
    picture.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    return picture;
}

enum class Source { Colour, Grey, Bilevel };

// The test's own pictures, of odd sizes: colour 37 x 23, grey 29 x 17, black and white 19 x 7.
struct Picture {
    std::string file; // the input as PPM, PGM or PBM
    Rgb colour;       // what --color must give back
    Rgb grey;         // what the grey writer must give back
};

uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

Picture MakePicture(Source source) {
    Picture p;
    const int w = source == Source::Colour ? 37 : source == Source::Grey ? 29 : 19;
    const int h = source == Source::Colour ? 23 : source == Source::Grey ? 17 : 7;
    p.colour = {w, h, {}};
    p.grey = {w, h, {}};
    std::vector<uint8_t> samples;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t r, g, b;
            if (source == Source::Colour) {
                r = static_cast<uint8_t>(x * 7), g = static_cast<uint8_t>(y * 11),
                b = static_cast<uint8_t>(x * y * 3 + 17);
                samples.insert(samples.end(), {r, g, b});
            } else if (source == Source::Grey) {
                r = g = b = static_cast<uint8_t>(x * 9 + y * 5);
                samples.push_back(r);
            } else {
                r = g = b = (x + y) % 3 == 0 ? 0 : 255;
            }
            p.colour.samples.insert(p.colour.samples.end(), {r, g, b});
            const uint8_t v = Luma(r, g, b);
            p.grey.samples.insert(p.grey.samples.end(), {v, v, v});
        }
    }
    if (source == Source::Bilevel) {
        // P4 rows of whole bytes, 1 black.
        const int rowBytes = (w + 7) / 8;
        samples.assign(static_cast<size_t>(rowBytes * h), 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if ((x + y) % 3 == 0) {
                    samples[static_cast<size_t>(y * rowBytes + x / 8)] |=
                        static_cast<uint8_t>(0x80 >> (x % 8));
                }
            }
        }
        p.file = Pnm("P4", w, h, 0, samples);
    } else {
        p.file = Pnm(source == Source::Colour ? "P6" : "P5", w, h, 255, samples);
    }
    return p;
}

const char* InputName(Source source) {
    return source == Source::Colour ? "in.ppm" : source == Source::Grey ? "in.pgm" : "in.pbm";
}

struct Case {
    const char* name;
    Source source;
    bool colour;
    const char* compress; // "none", "rle" or "flate"
    bool preview;
    int dpi; // 0: none given (the file is at 96)
};

// Every compression with and without colour, a preview and a resolution, on each picture.
const Case CASES[] = {
    {"ColourHex", Source::Colour, true, "none", false, 0},
    {"ColourHexPreview300", Source::Colour, true, "none", true, 300},
    {"ColourRle72", Source::Colour, true, "rle", false, 72},
    {"ColourFlatePreview144", Source::Colour, true, "flate", true, 144},
    {"GreyOfColourHexPreview72", Source::Colour, false, "none", true, 72},
    {"GreyOfColourRlePreview", Source::Colour, false, "rle", true, 0},
    {"GreyOfColourFlate300", Source::Colour, false, "flate", false, 300},
    {"GreyKeptRle72", Source::Grey, true, "rle", false, 72},
    {"GreyKeptFlate", Source::Grey, true, "flate", false, 0},
    {"BilevelHex72", Source::Bilevel, true, "none", false, 72},
    {"BilevelFlatePreview", Source::Bilevel, true, "flate", true, 0},
    {"BilevelAsGreyRle300", Source::Bilevel, false, "rle", false, 300},
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class WriterOptions : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const Case& c = GetParam();
        picture = MakePicture(c.source);
        expected = c.colour ? picture.colour : picture.grey;
        dir.Write(InputName(c.source), picture.file);
        std::vector<std::string> args = {"convert", InputName(c.source), "out.eps", "--compress",
                                         c.compress};
        if (c.colour) {
            args.push_back("--color");
        }
        if (c.preview) {
            args.insert(args.end(), {"--preview", "tiff"});
        }
        if (c.dpi != 0) {
            args.insert(args.end(), {"--dpi", std::to_string(c.dpi)});
        }
        const CommandResult r = RunCommand(args, dir.Path());
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::string Resolution() const {
        return std::to_string(GetParam().dpi != 0 ? GetParam().dpi : 96);
    }
    Rgb Read(const std::string& name) const { return ReadPpm(dir.Read(name)); }

    TempDir dir;
    Picture picture;
    Rgb expected;
};

TEST_P(WriterOptions, OurCodecsReadItBack) {
    const Case& c = GetParam();
    const bool hex = std::string(c.compress) == "none" && !c.preview;
    if (!hex && !Have(GS)) {
        GTEST_SKIP() << "the PostScript codec needs gs";
    }
    // The hexadecimal layouts are the EPS codec's own; the rest goes to the renderer.
    const CommandResult info = RunCommand({"info", "--json", "out.eps"}, dir.Path());
    EXPECT_EQ(info.out.find(R"("codec":"EPS","Format":16,)") != std::string::npos, hex) << info.out;
    const CommandResult back =
        RunCommand({"convert", "out.eps", "back.ppm", "--dpi", Resolution()}, dir.Path());
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(Read("back.ppm"), expected);
    if (c.preview) {
        // The pictures are smaller than the preview's 256 pixels: it holds them exactly.
        const CommandResult preview =
            RunCommand({"convert", "--use-preview", "out.eps", "preview.ppm"}, dir.Path());
        ASSERT_EQ(preview.status, 0) << preview.err;
        EXPECT_EQ(Read("preview.ppm"), expected);
    }
}

TEST_P(WriterOptions, GhostscriptReadsItAtItsResolution) {
    if (!Have(GS)) {
        GTEST_SKIP() << "no gs";
    }
    ASSERT_EQ(RunTool({GS, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop",
                       "-r" + Resolution(), "-sDEVICE=ppmraw", "-sOutputFile=gs.ppm", "out.eps"},
                      dir.Path()),
              0);
    EXPECT_EQ(Read("gs.ppm"), expected);
}

TEST_P(WriterOptions, PillowReadsIt) {
    const int dpi = GetParam().dpi != 0 ? GetParam().dpi : 96;
    // Pillow renders at 72 dpi times a whole scale, and sizes the page by the whole points of
    // %%BoundingBox: pixel for pixel only where those are the picture's exact size.
    if (dpi % 72 != 0 || (expected.width * 72) % dpi != 0 || (expected.height * 72) % dpi != 0) {
        GTEST_SKIP() << "Pillow cannot render " << expected.width << " x " << expected.height
                     << " at " << dpi << " dpi";
    }
    if (!Have(PYTHON) || !Have(GS) ||
        RunTool({PYTHON, "-c", "import PIL.EpsImagePlugin"}, dir.Path()) != 0) {
        GTEST_SKIP() << "no Pillow";
    }
    const std::string script = "import sys\nfrom PIL import Image\nim = Image.open('out.eps')\n"
                               "im.load(scale=" +
                               std::to_string(dpi / 72) + ")\nim.convert('RGB').save('pil.ppm')\n";
    ASSERT_EQ(RunTool({PYTHON, "-c", script}, dir.Path()), 0);
    EXPECT_EQ(Read("pil.ppm"), expected);
}

TEST_P(WriterOptions, ImageMagickReadsIt) {
    if (!Have(MAGICK) || !Have(GS)) {
        GTEST_SKIP() << "no ImageMagick";
    }
    // A policy of our own that lets ImageMagick read EPS; the system's stays as it is.
    dir.Write("policy.xml", "<policymap><policy domain=\"coder\" rights=\"read|write\" "
                            "pattern=\"{PS,EPS,EPSF}\"/></policymap>\n");
    ASSERT_EQ(
        RunTool({MAGICK, "-density", Resolution(), "epsf:out.eps", "-depth", "8", "ppm:im.ppm"},
                dir.Path(), {"MAGICK_CONFIGURE_PATH=" + dir.Path()}),
        0);
    EXPECT_EQ(Read("im.ppm"), expected);
}

TEST_P(WriterOptions, EpstoolListsThePreview) {
    const Case& c = GetParam();
    const std::string eps = dir.Read("out.eps");
    EXPECT_EQ(eps.compare(0, 4, "\xC5\xD0\xD3\xC6") == 0, c.preview);
    if (!c.preview) {
        EXPECT_EQ(eps.compare(0, 4, "%!PS"), 0);
        return;
    }
    EXPECT_EQ(eps.substr(28, 2), "\xFF\xFF"); // no checksum
    if (!Have(EPSTOOL)) {
        GTEST_SKIP() << "no epstool";
    }
    ASSERT_EQ(RunTool({EPSTOOL, "--dump", "out.eps"}, dir.Path(), {}, "dump.txt"), 0);
    const std::string dump = dir.Read("dump.txt");
    EXPECT_NE(dump.find("DOSEPS"), std::string::npos) << dump;
    EXPECT_NE(dump.find("preview type TIFF"), std::string::npos) << dump;
    EXPECT_NE(dump.find("doseps: ps=30 "), std::string::npos) << dump;
}

INSTANTIATE_TEST_SUITE_P(Combinations, WriterOptions, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A save that cannot be written in full leaves no file behind, whatever the options.
TEST(WriterOptionsFailure, AFullDiskLeavesNoFile) {
    TempDir dir;
    const Picture picture = MakePicture(Source::Colour);
    dir.Write("in.ppm", picture.file);
    for (const std::vector<std::string> options : {std::vector<std::string>{"--color"},
                                                   {"--compress", "flate", "--preview", "tiff"},
                                                   {"--compress", "rle", "--dpi", "300"}}) {
        std::vector<std::string> args = {"convert", "in.ppm", "out.eps"};
        args.insert(args.end(), options.begin(), options.end());
        const CommandResult r = RunCommand(args, dir.Path(), 600);
        EXPECT_EQ(r.status, 2) << options[0];
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"in.ppm"}) << options[0];
    }
}

TEST(WriterOptionsUsage, BadValuesAndMisplacedOptionsAreRefused) {
    TempDir dir;
    dir.Write("in.pgm", Pgm(3, 1, {1, 2, 3}));
    const std::vector<std::vector<std::string>> cases = {
        {"convert", "in.pgm", "out.eps", "--compress", "zip"},
        {"convert", "in.pgm", "out.eps", "--preview", "png"},
        {"convert", "in.pgm", "out.eps", "--preview-size", "0"},
        {"convert", "in.pgm", "out.eps", "--preview-size", "4097"},
        {"convert", "in.pgm", "out.eps", "--preview-size", "1.5"},
        {"convert", "in.pgm", "out.png", "--color"},
        {"convert", "in.pgm", "out.eps", "--compress", "flate", "--flate-level", "10"},
        {"convert", "in.pgm", "out.eps", "--compress", "rle", "--flate-level", "3"},
        {"info", "in.pgm", "--compress", "rle"},
    };
    for (const auto& args : cases) {
        const CommandResult r = RunCommand(args, dir.Path());
        EXPECT_EQ(r.status, 2) << args[3];
        EXPECT_FALSE(dir.Exists("out.eps") || dir.Exists("out.png")) << args[3];
    }
}

} // namespace
} // namespace PixmoraTest
