// The C API's calls: from a path and from memory, each error it answers, its options' ranges.

#include "pixmora/pixmora.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The deleters let unique_ptr own the C API's handles, so an ASSERT that leaves a test early still
// frees them.
struct PictureFree {
    void operator()(pxm_picture* p) const { pxm_picture_free(p); }
};
struct OptionsFree {
    void operator()(pxm_options* o) const { pxm_options_free(o); }
};
using Picture = std::unique_ptr<pxm_picture, PictureFree>;
using Options = std::unique_ptr<pxm_options, OptionsFree>;

// The helpers use EXPECT because ASSERT returns without a value and does not compile in a function
// that gives one back. A failure is recorded and the test goes on.
Options NewOptions() {
    pxm_options* o = nullptr;
    EXPECT_EQ(pxm_options_new(&o), PXM_OK);
    return Options(o);
}

// A 5 x 3 RGB picture whose every sample differs.
Picture Colourful() {
    pxm_picture* p = nullptr;
    EXPECT_EQ(pxm_picture_new(5, 3, 24, &p), PXM_OK);
    for (int y = 0; y < 3; ++y) {
        uint8_t* row = pxm_picture_row_mut(p, y);
        for (int i = 0; i < 15; ++i) {
            // Row 0 holds 1 to 57, row 1 holds 61 to 117 and row 2 holds 121 to 177 in steps of 4.
            // The ranges do not overlap and fit a byte, so swapped rows, columns or channels show
            // up in a comparison.
            row[i] = static_cast<uint8_t>(y * 60 + i * 4 + 1);
        }
    }
    return Picture(p);
}

// Copies the saved file into a vector and gives the library's buffer back with pxm_free, so that
// callers hold plain bytes. Null options ask for the default save. If a failed save leaves data
// null and size 0, the result is empty.
Bytes SaveToMemory(const pxm_picture* p, const pxm_options* o) {
    void* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(pxm_save_memory(p, o, &data, &size), PXM_OK);
    Bytes bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    pxm_free(data);
    return bytes;
}

// Joins the rows into one block, so that a single EXPECT_EQ compares two pictures. The picture
// must be loaded: pxm_picture_row answers null for one that is only opened. For the 5 x 3 RGB
// picture the block is 3 * 15 = 45 bytes.
Bytes Rows(const pxm_picture* p) {
    Bytes all;
    for (int y = 0; y < pxm_picture_height(p); ++y) {
        const uint8_t* row = pxm_picture_row(p, y);
        all.insert(all.end(), row, row + pxm_picture_row_bytes(p));
    }
    return all;
}

// The file's bytes without its %%Title line.
Bytes WithoutTitle(const Bytes& file) {
    const std::string text(file.begin(), file.end());
    // Matching the line break as well finds the comment only at the start of a line.
    const size_t title = text.find("\r\n%%Title:");
    if (title == std::string::npos) {
        return file;
    }
    // The search starts past the 2 bytes of the break just found, so it stops at the title line's
    // own end. The first break is cut and the second kept: "A\r\n%%Title: x\r\nB" becomes
    // "A\r\nB".
    const size_t end = text.find("\r\n", title + 2);
    const std::string rest =
        text.substr(0, title) + text.substr(end == std::string::npos ? text.size() : end);
    return Bytes(rest.begin(), rest.end());
}

// A page that only strokes a line, with no image in it. Its box is 20 by 10 points, so it is 20
// pixels wide at 72 dpi and 40 at 144.
const char* const VECTOR_EPS = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 10\n"
                               "newpath 0 0 moveto 20 10 lineto stroke\nshowpage\n";

class CApiTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running without its directory.
    void SetUp() override { ASSERT_TRUE(dir_.Ok()); }
    Pixmora::Tests::TempDir dir_;
};

// Written with colour under every compression and read back from a path and from memory: the
// same size, depth and rows. Rendering off proves each layout is read without the renderer.
TEST_F(CApiTest, ColourRoundTripsFromAPathAndFromMemory) {
    // The setting belongs to the process and outlasts this test, so the tests that need rendering
    // on set it themselves.
    ASSERT_EQ(pxm_set_default_render(0), PXM_OK);
    const Picture source = Colourful();
    for (const pxm_compression compression :
         {PXM_COMPRESSION_NONE, PXM_COMPRESSION_RLE, PXM_COMPRESSION_FLATE}) {
        SCOPED_TRACE(compression);
        Options write = NewOptions();
        // Without this the save is grey with 8 bits per pixel, and the checks of depth and rows
        // below would fail.
        ASSERT_EQ(pxm_options_set_color(write.get(), 1), PXM_OK);
        ASSERT_EQ(pxm_options_set_compression(write.get(), compression), PXM_OK);
        const std::string path = dir_.File("c" + std::to_string(compression) + ".eps");
        ASSERT_EQ(pxm_save_file(source.get(), path.c_str(), write.get()), PXM_OK);
        const Bytes bytes = SaveToMemory(source.get(), write.get());
        // The same file but for its %%Title, which names the file written.
        EXPECT_EQ(WithoutTitle(bytes), WithoutTitle(Pixmora::Tests::ReadFileBytes(path)));

        pxm_picture* fromPath = nullptr;
        // The load in the message runs only when the assertion has failed, to name the code.
        ASSERT_EQ(pxm_load_file(path.c_str(), nullptr, &fromPath), PXM_OK)
            << pxm_error_name(pxm_load_file(path.c_str(), nullptr, &fromPath));
        pxm_picture* fromMemory = nullptr;
        ASSERT_EQ(pxm_load_memory(bytes.data(), bytes.size(), nullptr, &fromMemory), PXM_OK);
        const Picture loaded[] = {Picture(fromPath), Picture(fromMemory)};
        for (const Picture& p : loaded) {
            EXPECT_EQ(pxm_picture_width(p.get()), 5);
            EXPECT_EQ(pxm_picture_height(p.get()), 3);
            EXPECT_EQ(pxm_picture_bits(p.get()), 24);
            EXPECT_EQ(pxm_picture_colorspace(p.get()), PXM_COLORSPACE_RGB);
            // 5 pixels of 3 bytes make 15, with no padding to a multiple of 4, so Rows() compares
            // samples and nothing else.
            EXPECT_EQ(pxm_picture_row_bytes(p.get()), 15u);
            EXPECT_EQ(Rows(p.get()), Rows(source.get()));
            EXPECT_STRNE(pxm_picture_codec(p.get()), "");
        }
    }
}

// Why the PostScript codec's own reader left a page to the renderer; "" where it read it.
TEST_F(CApiTest, NativeDeclineSaysWhyThePageNeedsTheRenderer) {
    const std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 2\n%%EndComments\n";
    const std::string text = head + "0 0 moveto (x) show\n";
    // The image is 4 x 2 samples of 8 bits, which the 16 hex digits fill exactly with 8 bytes; ">"
    // ends the hex data. The matrix has a negative height, so the rows run from the top down.
    const std::string image = head + "4 2 scale 4 2 8 [4 0 0 -2 0 2] currentfile /ASCIIHexDecode "
                                     "filter image\n0011223344556677>\n";
    Options off = NewOptions();
    ASSERT_EQ(pxm_options_set_render(off.get(), 0), PXM_OK);
    // Each pair deduces to a string and a const char*, whatever the length of its literal. The
    // braced list needs this, as its elements must share one type.
    for (const auto& [page, decline] :
         {std::pair{text, "operator 'show' paints text"}, std::pair{image, ""}}) {
        pxm_picture* raw = nullptr;
        // Opening is enough to learn the reason: it succeeds for the text page too, although
        // rendering is off.
        ASSERT_EQ(pxm_open_memory(page.data(), page.size(), off.get(), &raw), PXM_OK);
        const Picture p(raw);
        EXPECT_STREQ(pxm_picture_codec(p.get()), "PDF");
        EXPECT_STREQ(pxm_picture_native_decline(p.get()), decline);
    }
    EXPECT_STREQ(pxm_picture_native_decline(nullptr), "");
}

// Opening describes without pixels; loading gives them; the default save is grey.
TEST_F(CApiTest, OpenDescribesAndLoadFillsIn) {
    const Picture source = Colourful();
    const Bytes grey = SaveToMemory(source.get(), nullptr);
    pxm_picture* raw = nullptr;
    ASSERT_EQ(pxm_open_memory(grey.data(), grey.size(), nullptr, &raw), PXM_OK);
    const Picture p(raw);
    EXPECT_EQ(pxm_picture_is_loaded(p.get()), 0);
    EXPECT_EQ(pxm_picture_width(p.get()), 5);
    EXPECT_EQ(pxm_picture_bits(p.get()), 8);
    EXPECT_EQ(pxm_picture_format(p.get()), 16); // raster EPS
    EXPECT_STREQ(pxm_picture_codec(p.get()), "EPS");
    EXPECT_EQ(pxm_picture_resolution(p.get()), 0);
    EXPECT_EQ(pxm_picture_row(p.get(), 0), nullptr);
    // p already owns the picture, so raw is free to serve as the slot for the data pointer. The
    // answer is about the missing pixels even though the size pointer is null as well.
    EXPECT_EQ(pxm_save_memory(p.get(), nullptr, reinterpret_cast<void**>(&raw), nullptr),
              PXM_ERR_NOT_LOADED);
    ASSERT_EQ(pxm_picture_load(p.get()), PXM_OK);
    EXPECT_EQ(pxm_picture_is_loaded(p.get()), 1);
    EXPECT_EQ(pxm_picture_colorspace(p.get()), PXM_COLORSPACE_GRAY);
    uint8_t rgba[4] = {};
    // The grey picture has a palette in which the index is the level: entry 200 has 200 in red and
    // in blue.
    ASSERT_EQ(pxm_picture_palette_entry(p.get(), 200, rgba), PXM_OK);
    EXPECT_EQ(rgba[0], 200);
    EXPECT_EQ(rgba[2], 200);
    // Rows 0 to 2 exist. One past the end and one before the start both answer null, not a pointer
    // outside the pixels.
    EXPECT_EQ(pxm_picture_row(p.get(), 3), nullptr);
    EXPECT_EQ(pxm_picture_row(p.get(), -1), nullptr);
}

// A vector page has no pixels of its own, so its size comes from the bounding box: 20 points at 72
// dpi are 20 pixels. The resolution is not set here, so the test counts on a process default of
// 72. It only opens the page and needs no renderer.
TEST_F(CApiTest, VectorPostScriptIsDescribedAtTheRenderResolution) {
    pxm_picture* raw = nullptr;
    ASSERT_EQ(pxm_open_memory(VECTOR_EPS, std::strlen(VECTOR_EPS), nullptr, &raw), PXM_OK);
    const Picture p(raw);
    EXPECT_EQ(pxm_picture_width(p.get()), 20);
    EXPECT_EQ(pxm_picture_resolution(p.get()), 72);
}

// Each error, from a path and from memory where both apply. Every case starts with rendering on.
TEST_F(CApiTest, EachErrorIsAnsweredByItsCode) {
    const std::string garbage = dir_.File("garbage.bin");
    Pixmora::Tests::WriteFileBytes(garbage, Bytes(64, 0x11));
    const std::string vector = dir_.File("vector.eps");
    Pixmora::Tests::WriteFileBytes(vector, Bytes(VECTOR_EPS, VECTOR_EPS + std::strlen(VECTOR_EPS)));
    const Picture source = Colourful();
    const Bytes raster = SaveToMemory(source.get(), nullptr);
    // Half the file leaves its beginning in place, so it is met as a raster file that ends early
    // and not as unknown bytes. That is why the cases for it expect PXM_ERR_RENDERER_DISABLED and
    // not PXM_ERR_NOT_RECOGNISED.
    const Bytes cut(raster.begin(), raster.begin() + static_cast<long>(raster.size() / 2));
    const std::string cutPath = dir_.File("cut.eps");
    Pixmora::Tests::WriteFileBytes(cutPath, cut);

    // A case holds a function and not a result, so that the loop can reset the rendering default
    // before the call and repeat the call for a failure message.
    struct Case {
        const char* what;
        std::function<int()> call;
        int expected;
    };
    // The pointer starts null and must stay null. This suits only cases that expect an error: a
    // load that succeeds would fail the check.
    const auto load = [](const std::string& path, const pxm_options* o = nullptr) {
        pxm_picture* p = nullptr;
        const int r = pxm_load_file(path.c_str(), o, &p);
        EXPECT_EQ(p, nullptr) << "no picture on failure";
        return r;
    };
    const auto loadBytes = [](const Bytes& b, const pxm_options* o = nullptr) {
        pxm_picture* p = nullptr;
        const int r = pxm_load_memory(b.data(), b.size(), o, &p);
        EXPECT_EQ(p, nullptr) << "no picture on failure";
        return r;
    };
    // Naming a codec ties the load to it. TIF is there but does not take an EPS file, while NOSUCH
    // has no module, so the same bytes give two different codes.
    Options tif = NewOptions();
    pxm_options_set_codec(tif.get(), "TIF");
    Options nosuch = NewOptions();
    pxm_options_set_codec(nosuch.get(), "NOSUCH");
    // Shared by the cases that call the API directly. The lambdas capture it and the other locals
    // by reference, so these must be declared before the vector and outlive it. As each such case
    // must fail, it is still null after every call.
    pxm_picture* out = nullptr;
    const std::vector<Case> cases{
        {"missing path", [&] { return load(dir_.File("missing.eps")); }, PXM_ERR_FILE_OPEN},
        {"directory", [&] { return load(dir_.Path()); }, PXM_ERR_FILE_OPEN},
        {"unknown bytes, path", [&] { return load(garbage); }, PXM_ERR_NOT_RECOGNISED},
        {"unknown bytes, memory", [&] { return loadBytes(Bytes(64, 0x11)); },
         PXM_ERR_NOT_RECOGNISED},
        {"empty memory", [&] { return loadBytes(Bytes{}); }, PXM_ERR_NOT_RECOGNISED},
        // The EPS codec declines a raster file cut short; the renderer would be next.
        {"cut raster, path, rendering off",
         [&] {
             // Overrides the default that the loop has just switched on. It sits inside the call,
             // so a repeat for the failure message runs under the same setting.
             pxm_set_default_render(0);
             return load(cutPath);
         },
         PXM_ERR_RENDERER_DISABLED},
        {"cut raster, memory, rendering off",
         [&] {
             pxm_set_default_render(0);
             return loadBytes(cut);
         },
         PXM_ERR_RENDERER_DISABLED},
        {"raster EPS asked of TIF", [&] { return loadBytes(raster, tif.get()); },
         PXM_ERR_NOT_RECOGNISED},
        {"codec without module", [&] { return loadBytes(raster, nosuch.get()); },
         PXM_ERR_CODEC_MISSING},
        {"vector page, rendering off",
         [&] {
             pxm_set_default_render(0);
             return load(vector);
         },
         PXM_ERR_RENDERER_DISABLED},
        {"null path", [&] { return pxm_open_file(nullptr, nullptr, &out); },
         PXM_ERR_INVALID_PARAMETER},
        {"null result", [&] { return pxm_open_file(garbage.c_str(), nullptr, nullptr); },
         PXM_ERR_INVALID_PARAMETER},
        {"null bytes of a size", [&] { return pxm_open_memory(nullptr, 4, nullptr, &out); },
         PXM_ERR_INVALID_PARAMETER},
        {"load of null", [&] { return pxm_picture_load(nullptr); }, PXM_ERR_INVALID_PARAMETER},
        {"save into a missing directory",
         [&] { return pxm_save_file(source.get(), dir_.File("no/such.eps").c_str(), nullptr); },
         PXM_ERR_FILE_CREATE},
        {"save of null", [&] { return pxm_save_file(nullptr, garbage.c_str(), nullptr); },
         PXM_ERR_INVALID_PARAMETER},
        {"new of 2 bits", [&] { return pxm_picture_new(4, 4, 2, &out); },
         PXM_ERR_INVALID_PARAMETER},
        {"new of a negative size", [&] { return pxm_picture_new(-1, 4, 8, &out); },
         PXM_ERR_INVALID_PARAMETER},
        {"new past the pixel limit",
         [&] {
             // 11 x 10 is 110 pixels, just over the limit of 100. The size itself is valid, so the
             // answer is PXM_ERR_NO_MEMORY and not PXM_ERR_INVALID_PARAMETER.
             pxm_set_default_max_pixels(100);
             return pxm_picture_new(11, 10, 8, &out);
         },
         PXM_ERR_NO_MEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Some cases switch the process default off; setting it here keeps them from changing the
        // result of the next one.
        pxm_set_default_render(1);
        EXPECT_EQ(c.call(), c.expected) << pxm_error_name(c.call());
        EXPECT_EQ(out, nullptr);
    }
    // 2^28 is 268,435,456 pixels. Without this line the limit of 100 from the last case would hold
    // for the tests that run later in the process.
    pxm_set_default_max_pixels(uint64_t{1} << 28);
}

// Rendering off and a time limit hold for the call they go with and leave the process default,
// and every other call, alone.
TEST(CApiRender, OffForOneCallLeavesTheOthersOnTheDefault) {
    Options off = NewOptions();
    ASSERT_EQ(pxm_options_set_render(off.get(), 0), PXM_OK);
    ASSERT_EQ(pxm_options_set_time_limit(off.get(), 5), PXM_OK);
    // The process default is on, so the refusal below can come only from the options.
    ASSERT_EQ(pxm_set_default_render(1), PXM_OK);
    const size_t size = std::strlen(VECTOR_EPS);
    pxm_picture* raw = nullptr;
    EXPECT_EQ(pxm_load_memory(VECTOR_EPS, size, off.get(), &raw), PXM_ERR_RENDERER_DISABLED);
    EXPECT_EQ(raw, nullptr);
    // Describing reads only the comments, rendering or not.
    ASSERT_EQ(pxm_open_memory(VECTOR_EPS, size, off.get(), &raw), PXM_OK);
    const Picture described(raw);
    EXPECT_EQ(pxm_picture_width(described.get()), 20);
    // The load takes no options of its own: those given when the picture was opened stay with it
    // and still refuse the renderer.
    EXPECT_EQ(pxm_picture_load(described.get()), PXM_ERR_RENDERER_DISABLED);
    // The next call, without options, renders where gs is installed: it is not refused.
    raw = nullptr;
    const int next = pxm_load_memory(VECTOR_EPS, size, nullptr, &raw);
    // raw was set to null before the call. Otherwise it would still point to the picture that
    // `described` owns, and if a failed load left it alone, that picture would be freed twice.
    pxm_picture_free(raw);
    // Success and a missing renderer are both accepted, so the test does not depend on what is
    // installed.
    EXPECT_NE(next, PXM_ERR_RENDERER_DISABLED);
}

// A resolution for one call sizes that call's page and no other: the process default stays.
TEST(CApiRender, DpiForOneCallSizesThatCallOnly) {
    Options o = NewOptions();
    ASSERT_EQ(pxm_options_set_dpi(o.get(), 144), PXM_OK);
    // Fixes the default whatever an earlier test left, and comes after the options are set, so it
    // also shows that it does not override them.
    ASSERT_EQ(pxm_set_default_dpi(72), PXM_OK);
    const size_t size = std::strlen(VECTOR_EPS);
    pxm_picture* raw = nullptr;
    ASSERT_EQ(pxm_open_memory(VECTOR_EPS, size, o.get(), &raw), PXM_OK);
    const Picture at144(raw);
    // 144 dpi is twice 72, so the box of 20 by 10 points becomes 40 by 20 pixels.
    EXPECT_EQ(pxm_picture_width(at144.get()), 40);
    EXPECT_EQ(pxm_picture_height(at144.get()), 20);
    EXPECT_DOUBLE_EQ(pxm_picture_resolution(at144.get()), 144);
    raw = nullptr;
    ASSERT_EQ(pxm_open_memory(VECTOR_EPS, size, nullptr, &raw), PXM_OK);
    const Picture atDefault(raw);
    // The same bytes without options are 20 pixels wide again, so the 144 did not reach the
    // default.
    EXPECT_EQ(pxm_picture_width(atDefault.get()), 20);
    EXPECT_DOUBLE_EQ(pxm_picture_resolution(atDefault.get()), 72);
}

TEST(CApiOptions, SettersCheckTheirRanges) {
    Options o = NewOptions();
    struct Case {
        const char* what;
        int result;
        int expected;
    };
    // These calls run in list order while the array is built, all on the same options. The pairs 9
    // and 10, and 4096 and 4097, stand on either side of an upper limit. NaN has its own case
    // because it compares false with every number, so a test for "zero or less" alone would let it
    // pass.
    const Case cases[] = {
        {"flate level 9", pxm_options_set_flate_level(o.get(), 9), PXM_OK},
        {"flate level 10", pxm_options_set_flate_level(o.get(), 10), PXM_ERR_INVALID_PARAMETER},
        {"flate level -1", pxm_options_set_flate_level(o.get(), -1), PXM_ERR_INVALID_PARAMETER},
        {"save dpi 300", pxm_options_set_save_dpi(o.get(), 300), PXM_OK},
        {"save dpi 0", pxm_options_set_save_dpi(o.get(), 0), PXM_ERR_INVALID_PARAMETER},
        {"save dpi NaN", pxm_options_set_save_dpi(o.get(), std::nan("")),
         PXM_ERR_INVALID_PARAMETER},
        {"preview 4096", pxm_options_set_tiff_preview(o.get(), 4096), PXM_OK},
        {"preview 4097", pxm_options_set_tiff_preview(o.get(), 4097), PXM_ERR_INVALID_PARAMETER},
        {"compression 7", pxm_options_set_compression(o.get(), static_cast<pxm_compression>(7)),
         PXM_ERR_INVALID_PARAMETER},
        {"render dpi 0", pxm_options_set_dpi(o.get(), 0), PXM_ERR_INVALID_PARAMETER},
        {"time limit 0", pxm_options_set_time_limit(o.get(), 0), PXM_ERR_INVALID_PARAMETER},
        {"time limit infinite", pxm_options_set_time_limit(o.get(), HUGE_VAL),
         PXM_ERR_INVALID_PARAMETER},
        {"default dpi 0", pxm_set_default_dpi(0), PXM_ERR_INVALID_PARAMETER},
        {"default time limit -1", pxm_set_default_time_limit(-1), PXM_ERR_INVALID_PARAMETER},
        {"a setter on null", pxm_options_set_color(nullptr, 1), PXM_ERR_INVALID_PARAMETER},
        {"options into null", pxm_options_new(nullptr), PXM_ERR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
    }
    // In range, the render setters take the value for the call.
    for (const int r : {pxm_options_set_dpi(o.get(), 150), pxm_options_set_render(o.get(), 0),
                        pxm_options_set_time_limit(o.get(), 5)}) {
        EXPECT_EQ(r, PXM_OK) << pxm_error_name(r);
    }
    // Each of these takes null and does nothing; getting past them without a crash is the check.
    pxm_options_free(nullptr);
    pxm_picture_free(nullptr);
    pxm_free(nullptr);
}

// A picture saved with the options written to a file: the writer saw every option.
TEST_F(CApiTest, WriterOptionsReachTheFile) {
    const Picture source = Colourful();
    Options o = NewOptions();
    ASSERT_EQ(pxm_options_set_save_dpi(o.get(), 144), PXM_OK);
    ASSERT_EQ(pxm_options_set_tiff_preview(o.get(), 2), PXM_OK);
    const Bytes file = SaveToMemory(source.get(), o.get());
    // Stops the test before file[0] is read from a vector that could be empty.
    ASSERT_GE(file.size(), 30u);
    EXPECT_EQ(file[0], 0xC5) << "a DOS EPS file with its preview";
    // Built from iterators, the string keeps the zero bytes of the binary parts, so the search
    // does not stop at the first one.
    const std::string text(file.begin(), file.end());
    // 5 pixels at 144 dpi are 5 * 72 / 144 = 2.5 points and 3 pixels are 1.5, so this box shows
    // that the save resolution reached the writer, as the first byte does for the preview.
    EXPECT_NE(text.find("%%HiResBoundingBox: 0 0 2.5 1.5"), std::string::npos);
}

TEST(CApiErrors, EveryCodeHasANameAndAMessage) {
    struct Case {
        int code;
        const char* name;
    };
    // -12345 stands for a number that is no code of the API: it too must get a name and a message.
    for (const Case& c :
         {Case{PXM_OK, "PXM_OK"}, Case{PXM_ERR_NOT_RECOGNISED, "PXM_ERR_NOT_RECOGNISED"},
          Case{PXM_ERR_FORMAT, "PXM_ERR_FORMAT"},
          Case{PXM_ERR_RENDERER_DISABLED, "PXM_ERR_RENDERER_DISABLED"},
          Case{PXM_ERR_NOT_LOADED, "PXM_ERR_NOT_LOADED"}, Case{-12345, "PXM_ERR_UNKNOWN"}}) {
        EXPECT_STREQ(pxm_error_name(c.code), c.name);
        // A minimum length rules out empty texts, and the comparison after the loop rules out one
        // message shared by success and failure.
        EXPECT_GT(std::strlen(pxm_error_message(c.code)), 10u) << c.name;
    }
    EXPECT_STRNE(pxm_error_message(PXM_OK), pxm_error_message(PXM_ERR_NOT_RECOGNISED));
    EXPECT_STREQ(pxm_version(), PIXMORA_VERSION_STRING);
    // Version 1.2.3 would give 10203. The parts stay apart only while minor and patch are below
    // 100.
    EXPECT_EQ(pxm_version_number(),
              PIXMORA_VERSION_MAJOR * 10000 + PIXMORA_VERSION_MINOR * 100 + PIXMORA_VERSION_PATCH);
}

} // namespace
