// The native path's one rule, program by program: each small page gives the picture the renderer
// shows at the same resolution (stored here; checked against gs too where it is installed), or
// it declines, with the reason it gives.

#include "SiblingTestSupport.h"
#include "tests/support/JpegData.h"
#include "tests/support/TempDir.h"

#include "siblings/pdf/NativeRaster.h"
#include "siblings/pdf/PdfCodec.h"
#include "siblings/pdf/page/DscComments.h"
#include "support/StreamReader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace Pixmora::Kernel::Testing {
namespace {

using Codecs::PdfCodec;

struct PictureCase {
    const char* what;
    std::string program;
    // The grey picture, top row first: rows split by '/', two hex digits a pixel; or
    // "declines: <reason>".
    std::string expected;
};

void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.what;
}

std::string Eps(int width, int height, const std::string& body) {
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + std::to_string(width) + " " +
           std::to_string(height) + "\n%%EndComments\n" + body;
}

// `<w> <h> 8` grey samples through `source`, at `setup`.
std::string Grey(const std::string& setup, int w, int h, const std::string& source,
                 const std::string& data, const std::string& matrix = "") {
    const std::string m = matrix.empty() ? "[" + std::to_string(w) + " 0 0 -" + std::to_string(h) +
                                               " 0 " + std::to_string(h) + "]"
                                         : matrix;
    return setup + "\n" + std::to_string(w) + " " + std::to_string(h) + " 8 " + m + " " + source +
           " image\n" + data + "\nshowpage\n";
}

const std::string kHex = "currentfile /ASCIIHexDecode filter";

std::string Deflated(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out(compressBound(bytes.size()));
    uLongf size = out.size();
    compress(out.data(), &size, bytes.data(), bytes.size());
    std::string hex;
    char digits[3];
    for (uLongf i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", out[i]);
        hex += digits;
    }
    return hex;
}

const PictureCase kCases[] = {
    {"the image fills the box", Eps(4, 2, Grey("4 2 scale", 4, 2, kHex, "1020304050607080>")),
     "10203040/50607080"},
    {"a stray operand changes nothing",
     Eps(4, 2, Grey("7 4 2 scale", 4, 2, kHex, "1020304050607080>")), "10203040/50607080"},
    // The renderer's page is the box at the image's resolution, white where nothing is painted.
    {"an image on part of the box", Eps(4, 2, Grey("2 1 scale", 2, 1, kHex, "1020>")),
     "ffffffff/1020ffff"},
    {"an image at half the box's scale",
     Eps(4, 2, Grey("2 1 scale", 4, 2, kHex, "1020304050607080>")),
     "ffffffffffffffff/ffffffffffffffff/10203040ffffffff/50607080ffffffff"},
    {"no scale: one point of a larger box", Eps(2, 1, Grey("", 2, 1, kHex, "1020>")), "1020ffff"},
    {"a picture far smaller than its box declines",
     Eps(200, 200, Grey("0.1 0.1 scale", 1, 1, kHex, "10>")),
     "declines: an image that leaves most of a large box unpainted"},
    {"a tiny scaled image declines", Eps(100, 100, Grey("0.0062 0.0062 scale", 1, 1, kHex, "10>")),
     "declines: a resolution past the picture's largest"},
    // An image a row tall within a point of the box's height is still its own 7.2 million dpi.
    {"a row squeezed into the box's rounding declines",
     Eps(20, 1, Grey("20 1 scale", 10, 1, kHex, "10203040506070809000>", "[10 0 0 100000 0 0]")),
     "declines: a resolution past the picture's largest"},
    {"an image off the box's pixel grid declines",
     Eps(4, 2, Grey("0.5 0 translate 2 1 scale", 2, 1, kHex, "1020>")),
     "declines: an image off the box's pixel grid"},
    // Short data: the rows that arrived whole, white after them.
    {"hexadecimal data cut short", Eps(4, 3, Grey("4 3 scale", 4, 3, kHex, "102030405060>")),
     "10203040/ffffffff/ffffffff"},
    {"ASCII85 data cut short",
     Eps(4, 2, Grey("4 2 scale", 4, 2, "currentfile /ASCII85Decode filter", "&0NYl~>")),
     "10203040/ffffffff"},
    {"Flate data of one row",
     Eps(4, 2,
         Grey("4 2 scale", 4, 2, kHex + " /FlateDecode filter",
              Deflated({0x10, 0x20, 0x30, 0x40}) + ">")),
     "10203040/ffffffff"},
    {"RunLength data cut short",
     Eps(4, 2, Grey("4 2 scale", 4, 2, kHex + " /RunLengthDecode filter", "031020304080>")),
     "10203040/ffffffff"},
    {"data cut short by the end of the file",
     "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 2\n%%EndComments\n/s 4 string def 4 2 scale "
     "4 2 8 [4 0 0 -2 0 2] {currentfile s readhexstring pop} image\n10203040",
     "10203040/ffffffff"},
    // The interpreter reads the program on wherever its filter's reading ahead left the file.
    {"more data than the image takes declines",
     Eps(4, 1,
         Grey("4 1 scale", 4, 1, "currentfile /RunLengthDecode filter",
              std::string("\x07\x10\x20\x30\x40\x50\x60\x70\x80\x80", 10))),
     "declines: more image data than the image takes"},
    // The last digit counts as followed by 0, at the end of the file as before `>`.
    {"an odd hexadecimal digit at the end of the file",
     "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 2\n%%EndComments\n4 2 scale 4 2 8 "
     "[4 0 0 -2 0 2] currentfile /ASCIIHexDecode filter image\n102030405060708",
     "10203040/50607080"},
    {"less than a row declines", Eps(4, 2, Grey("4 2 scale", 4, 2, kHex, "102030>")),
     "declines: the data holds less than one row"},
    // Drawn by columns, an image shows none (or an unforeseen part) of data cut short.
    {"a one-sample-wide image cut short declines",
     Eps(1, 3, Grey("1 3 scale", 1, 3, kHex, "1020>")),
     "declines: data cut short in an image drawn by columns"},
    {"an image turned a quarter, cut short, declines",
     Eps(3, 4, "3 4 scale 4 3 8 [0 3 4 0 0 0] " + kHex + " image\n10203040>\nshowpage\n"),
     "declines: data cut short in an image drawn by columns"},
    {"an image turned a quarter, whole",
     Eps(3, 2, "3 2 scale 2 3 8 [0 3 2 0 0 0] " + kHex + " image\n102030405060>\nshowpage\n"),
     "204060/103050"},
    // The interpreter's filter never gets past an odd digit that ends the file: it gives that
    // digit followed by 0 for as long as the image reads.
    {"hexadecimal text ending the file on an odd digit",
     "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 3\n%%EndComments\n4 3 scale 4 3 8 "
     "[4 0 0 -3 0 3] currentfile /ASCIIHexDecode filter image\n1020304050607",
     "10203040/50607070/70707070"},
    // Past the image's data the program goes on wherever the filter's reading ahead stopped.
    {"more hexadecimal data than the image takes declines",
     Eps(4, 1, Grey("4 1 scale", 4, 1, kHex, "1020304050>")),
     "declines: more image data than the image takes"},
    {"more ASCII85 data than the image takes declines",
     Eps(4, 1, Grey("4 1 scale", 4, 1, "currentfile /ASCII85Decode filter", "&0NYl&0NYl~>")),
     "declines: more image data than the image takes"},
    {"LZW data cut short declines",
     Eps(5, 2,
         "5 2 scale 5 2 8 [5 0 0 -2 0 2] currentfile /LZWDecode filter image\n" +
             std::string("\x80\x0B\x60\x50\x22", 5)),
     "declines: LZW data cut short"},
    // Errors the interpreter meets once the first rows are painted: no picture.
    {"ASCII85 text ending in a group of one declines",
     "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 2\n%%EndComments\n4 2 scale 4 2 8 "
     "[4 0 0 -2 0 2] currentfile /ASCII85Decode filter image\n&0NYl&",
     "declines: damaged image data"},
    {"Flate data cut short declines",
     Eps(4, 2,
         Grey("4 2 scale", 4, 2, kHex + " /FlateDecode filter",
              Deflated({0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}).substr(0, 14) + ">")),
     "declines: damaged image data"},
    // The text goes on past the Flate stream's end: the program goes on inside the text.
    {"hexadecimal text past the end of its Flate data declines",
     Eps(4, 1,
         Grey("4 1 scale", 4, 1, kHex + " /FlateDecode filter",
              Deflated({0x10, 0x20, 0x30, 0x40}) + "0a0b>")),
     "declines: more image data than the image takes"},
    // The renderer draws a file's own size at no more than the settings' resolution (1200 dpi).
    {"a page past the largest resolution declines",
     Eps(3, 3,
         "3 3 scale 1 3 8 [1 0 0 -4096 0 3] currentfile /ASCIIHexDecode filter image\n"
         "102030>\nshowpage\n"),
     "declines: a resolution past the picture's largest"},
    {"a Decode pair of one value declines",
     Eps(2, 1,
         "2 1 scale /DeviceGray setcolorspace << /ImageType 1 /Width 2 /Height 1 "
         "/BitsPerComponent 8 /Decode [1 1] /ImageMatrix [2 0 0 -1 0 1] /DataSource " +
             kHex + " >> image\n10f0>\n"),
     "declines: a Decode pair of one value"},
    {"an image a whole point taller than the box declines",
     Eps(4, 2, Grey("4 3 scale", 4, 2, kHex, "1020304050607080>")),
     "declines: an image cropped by the bounding box"},
    {"a colour table's Decode other than the plain one declines",
     Eps(2, 1,
         "2 1 scale [/Indexed /DeviceRGB 3 <000000404040808080ffffff>] setcolorspace "
         "<< /ImageType 1 /Width 2 /Height 1 /BitsPerComponent 8 /Decode [0 1] /ImageMatrix "
         "[2 0 0 -1 0 1] /DataSource " +
             kHex + " >> image\n00ff>\n"),
     "declines: a Decode array other than the plain one for a colour table"},
    {"lowercase and tabs in hexadecimal data",
     Eps(4, 1, Grey("4 1 scale", 4, 1, kHex, "0a\t0b\f0c 0d>")), "0a0b0c0d"},
    {"4-bit white is white",
     Eps(2, 1, "2 1 scale 2 1 4 [2 0 0 -1 0 1] currentfile /ASCIIHexDecode filter image\nf0>\n"),
     "ff00"},
    {"rows stored bottom up",
     Eps(2, 2, Grey("2 2 scale", 2, 2, kHex, "10203040>", "[2 0 0 2 0 0]")), "3040/1020"},
    {"mirrored", Eps(2, 1, Grey("2 1 scale", 2, 1, kHex, "1020>", "[-2 0 0 -1 2 1]")), "2010"},
    {"inverted Decode at 8 bits",
     Eps(2, 1,
         "2 1 scale /DeviceGray setcolorspace << /ImageType 1 /Width 2 /Height 1 "
         "/BitsPerComponent 8 /Decode [1 0] /ImageMatrix [2 0 0 -1 0 1] /DataSource " +
             kHex + " >> image\n10f0>\n"),
     "ef0f"},
    // The interpreter takes the first of two equal keys.
    {"duplicate keys",
     Eps(2, 1,
         "2 1 scale /DeviceGray setcolorspace << /ImageType 1 /Width 2 /Height 1 "
         "/BitsPerComponent 8 /BitsPerComponent 4 /Decode [0 1] /ImageMatrix [2 0 0 -1 0 1] "
         "/DataSource " +
             kHex + " >> image\n10f0>\n"),
     "10f0"},
    {"a Decode array past the samples' range declines",
     Eps(2, 1,
         "2 1 scale /DeviceGray setcolorspace << /ImageType 1 /Width 2 /Height 1 "
         "/BitsPerComponent 8 /Decode [0 2] /ImageMatrix [2 0 0 -1 0 1] /DataSource " +
             kHex + " >> image\n10f0>\n"),
     "declines: a Decode array outside the sample range"},
    {"an inverted Decode at 16 bits declines",
     Eps(2, 1,
         "2 1 scale /DeviceGray setcolorspace << /ImageType 1 /Width 2 /Height 1 "
         "/BitsPerComponent 16 /Decode [1 0] /ImageMatrix [2 0 0 -1 0 1] /DataSource " +
             kHex + " >> image\n10002000>\n"),
     "declines: a Decode array other than the plain one at 16 bits"},
    {"a page size declines",
     Eps(2, 1, Grey("<< /PageSize [10 10] >> setpagedevice 2 1 scale", 2, 1, kHex, "1020>")),
     "declines: operator 'setpagedevice' changes the page"},
    // A procedure that computes its data is run call after call: here a literal string.
    {"data from a literal string",
     Eps(2, 1, "/p { 2 1 8 [2 0 0 -1 0 1] { <1020> } image } def 2 1 scale p\nshowpage\n"), "1020"},
    {"a roll loop declines", Eps(2, 1, "1 1 4000 { } for { 4000 1 roll } loop\n"),
     "declines: step budget exhausted"},
    {"comparing long strings declines",
     Eps(2, 1, "/a 4000000 string def /b 4000000 string def { a b eq pop } loop\n"),
     "declines: step budget exhausted"},
};

// The grey picture of a loaded bitmap in the cases' notation.
std::string GreyOf(const BitmapHandle& bitmap) {
    std::string out;
    char digits[3];
    for (int32_t y = 0; y < bitmap.Height; ++y) {
        out += y == 0 ? "" : "/";
        for (int32_t x = 0; x < bitmap.Width; ++x) {
            const auto p = Pixel(bitmap, x, y);
            if (p[0] != p[1] || p[1] != p[2]) {
                return "not grey";
            }
            std::snprintf(digits, sizeof digits, "%02x", p[0]);
            out += digits;
        }
    }
    return out;
}

class NativePictures : public ::testing::TestWithParam<PictureCase> {
protected:
    TempDir scratch_;
};

TEST_P(NativePictures, TheRenderersPictureOrADecline) {
    const PictureCase& c = GetParam();
    WindowedFile file(Text(c.program), 0);
    Codecs::Siblings::NativeImage native;
    bool answered = false;
    {
        Codecs::StreamReader reader(file.Redirects(), file.Stream());
        Codecs::Siblings::PostScriptFacts facts;
        ASSERT_EQ(Codecs::Siblings::ReadPostScriptFacts(reader, facts), RESULT_SUCCESS);
        answered = Codecs::Siblings::ReadNativeImage(reader, facts, native);
    }
    if (c.expected.rfind("declines", 0) == 0) {
        EXPECT_FALSE(answered);
        EXPECT_EQ("declines: " + native.declineReason, c.expected);
        return;
    }
    ASSERT_TRUE(answered) << native.declineReason;
    PdfCodec codec;
    FILEINFO info;
    ASSERT_EQ(InfoOf(codec, file.Redirects(), file.Stream(), info), RESULT_SUCCESS);
    BitmapHandle bitmap;
    {
        ScopedEnv path("PATH", scratch_.Path()); // the native path only
        ASSERT_EQ(LoadOf(codec, file.Redirects(), "picture.eps", bitmap, info), RESULT_SUCCESS);
    }
    EXPECT_EQ(GreyOf(bitmap), c.expected);

    // The stored picture is the renderer's: gs at the picture's resolution over the box.
    if (!HaveTool("gs")) {
        return;
    }
    const std::string eps = scratch_.File("page.eps");
    const std::string ppm = scratch_.File("page.ppm");
    WriteBytes(eps, Text(c.program));
    Codecs::Siblings::PostScriptFacts facts;
    {
        Codecs::StreamReader reader(file.Redirects(), file.Stream());
        ASSERT_EQ(Codecs::Siblings::ReadPostScriptFacts(reader, facts), RESULT_SUCCESS);
    }
    std::ostringstream resolution;
    resolution.precision(10);
    resolution << bitmap.Width * 72.0 / (facts.urx - facts.llx) << "x"
               << bitmap.Height * 72.0 / (facts.ury - facts.lly);
    ASSERT_TRUE(RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=ppmraw -r" +
                        resolution.str() + " -o " + Quote(ppm) + " " + Quote(eps)));
    const RgbImage rendered = ReadPpm(ppm);
    ASSERT_EQ(rendered.width, bitmap.Width);
    ASSERT_EQ(rendered.height, bitmap.Height);
    for (int32_t y = 0; y < bitmap.Height; ++y) {
        for (int32_t x = 0; x < bitmap.Width; ++x) {
            const auto got = Pixel(bitmap, x, y);
            ASSERT_EQ((std::array<uint8_t, 3>{got[0], got[1], got[2]}), rendered.At(x, y))
                << "pixel " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, NativePictures, ::testing::ValuesIn(kCases));

// JPEG data: where the decoder would stop early (a byte after 0xFF that names no marker), the
// program goes on inside the data; the scans of a progressive file are one image.
TEST(NativeJpeg, AByteNamingNoMarkerDeclines) {
    std::vector<uint8_t> pixels(16 * 16);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(i);
    }
    const auto read = [](const std::vector<uint8_t>& jpeg, std::string& reason) {
        const std::string program =
            Eps(16, 16,
                "16 16 scale 16 16 8 [16 0 0 -16 0 16] currentfile /DCTDecode filter image\n") +
            std::string(jpeg.begin(), jpeg.end()) + "\nshowpage\n";
        WindowedFile file(Text(program), 0);
        Codecs::StreamReader reader(file.Redirects(), file.Stream());
        Codecs::Siblings::PostScriptFacts facts;
        EXPECT_EQ(Codecs::Siblings::ReadPostScriptFacts(reader, facts), RESULT_SUCCESS);
        Codecs::Siblings::NativeImage native;
        const bool answered = Codecs::Siblings::ReadNativeImage(reader, facts, native);
        reason = native.declineReason;
        return answered;
    };
    std::string reason;
    for (const bool progressive : {false, true}) {
        EXPECT_TRUE(read(Tests::JpegOf(pixels, 16, 16, 1, JCS_GRAYSCALE, 75, progressive), reason))
            << reason;
    }
    std::vector<uint8_t> jpeg = Tests::JpegOf(pixels, 16, 16, 1, JCS_GRAYSCALE);
    const uint8_t scan[] = {0xFF, 0xDA};
    const auto at = std::search(jpeg.begin(), jpeg.end(), std::begin(scan), std::end(scan));
    ASSERT_NE(at, jpeg.end());
    const size_t data = static_cast<size_t>(at - jpeg.begin()) + 2 + size_t{at[2]} * 256 + at[3];
    ASSERT_LT(data + 2, jpeg.size());
    jpeg[data + 1] = 0xFF;
    jpeg[data + 2] = 0xBA;
    EXPECT_FALSE(read(jpeg, reason));
    EXPECT_EQ(reason, "damaged JPEG data");
}

} // namespace
} // namespace Pixmora::Kernel::Testing
