// The kernel reads a file once for its description and load, and asks only the codecs that can
// recognise its first bytes: over the test data and the writers' files (pnmtops, tiff2ps,
// Pillow, ImageMagick, where installed) every answer is the one of asking each codec in turn,
// on a file opened afresh for each, as the kernel did before.

#include "SiblingTestSupport.h"

#include "host/KernelCodecs.h"
#include "host/StreamGuard.h"
#include "kernel/Api.h"
#include "kernel/CodecRegistry.h"
#include "kernel/KernelSettings.h"
#include "tests/modules/FakeSiblings.h"
#include "tests/support/FilterData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace Pixmora::Kernel::Testing {
namespace {

// What a describe and a load answered, in a form that compares and prints.
struct Outcome {
    int32_t described = 0;
    std::string codec;
    FILEINFO info;
    int32_t loaded = 0;
    BitmapHandle bitmap;

    std::string Text() const {
        std::ostringstream out;
        out << "describe " << described << " by " << codec << ": format " << info.Format << ", "
            << info.Width << "x" << info.Height << "x" << info.BitsPerPixel << ", SizeMem "
            << info.SizeMem << ", pages " << info.TotalPages << ", " << info.Compression
            << "; load " << loaded << ": " << bitmap.Width << "x" << bitmap.Height << "x"
            << bitmap.BitsPerPixel << ", view " << bitmap.ViewPerspective << ", order "
            << bitmap.Order << ", " << bitmap.nColors << " colours, " << bitmap.Data.size()
            << " bytes";
        return out.str();
    }
};

// The kernel as it was: each codec of KernelCodecOrder asked in turn on a stream opened for it,
// then the one that answered loads the file, which it opens again.
void AskEveryCodec(const std::string& path, Outcome& o) {
    KernelCodecsRedirects redirects = FileSystemRedirects();
    o.described = RESULT_NOT_RECOGNISED;
    for (const std::string& name : KernelCodecOrder()) {
        Codecs::DefaultCodec* codec = LoadKernelCodec(name);
        if (codec == nullptr) {
            continue;
        }
        Codecs::StreamGuard stream(redirects, path);
        FILEINFO candidate;
        LOADFILEOPTION option;
        Codecs::INFODISPATCH record(redirects);
        record.fd = stream.Get();
        record.pInfo = &candidate;
        record.pLoadFileOption = &option;
        const int32_t r = codec->fltInfo(&record);
        if (r != RESULT_NOT_RECOGNISED) {
            o.described = r;
            o.codec = name;
            o.info = candidate;
            break;
        }
    }
    if (o.described != RESULT_SUCCESS) {
        return;
    }
    FILEINFO info = o.info;
    Codecs::LOADDISPATCH record(redirects);
    record.pszFile = path;
    record.pFileInfo = &info;
    record.pBitmap = &o.bitmap;
    record.pfnCallback = &StoreRowsCallback;
    record.uNominalBufSize = KernelSettings::NominalBufferSize();
    o.loaded = LoadKernelCodec(o.codec)->fltLoad(&record);
}

// A redirect set over the file system that counts the opens of one name and the bytes read from
// it (not those of the copies of sections the EPS codec makes).
struct CountingFiles {
    KernelCodecsRedirects set = FileSystemRedirects();
    std::string name;
    int opens = 0;
    uint64_t bytes = 0;
    std::vector<KernelStream*> streams;

    explicit CountingFiles(std::string watched) : name(std::move(watched)) {
        KernelCodecsRedirects plain = set;
        set.Open = [this, plain](const std::string& n, int32_t mode, int32_t access,
                                 int32_t share) {
            KernelStream* stream = plain.Open(n, mode, access, share);
            if (n == name) {
                ++opens;
                streams.push_back(stream);
            }
            return stream;
        };
        set.Read = [this, plain](KernelStream* stream, uint8_t* buffer, int32_t count) {
            const uint32_t got = plain.Read(stream, buffer, count);
            bytes += std::count(streams.begin(), streams.end(), stream) > 0 ? got : 0;
            return got;
        };
    }
};

void ThroughTheKernel(const std::string& path, Outcome& o) {
    o.described = Pxm_FileInfo(path, o.info, {}, &o.codec);
    if (o.described != RESULT_SUCCESS) {
        return;
    }
    CountingFiles files(path);
    FILEINFO info;
    std::string codec;
    o.loaded = Pxm_LoadFile(files.set, path, o.bitmap, info, {}, &codec);
    EXPECT_EQ(codec, o.codec) << path;
    EXPECT_EQ(info.Width, o.info.Width) << path;
    // Describing and loading open the file once and read it once (the renderer reads its own
    // copy); the files are far below the kernel's limit of what it keeps.
    EXPECT_EQ(files.opens, 1) << path;
    EXPECT_LE(files.bytes, std::filesystem::file_size(path)) << path;
}

// The writers' raster EPS files of a small colour picture: (label, command with {in} {out}).
const std::pair<const char*, const char*> kWriters[] = {
    {"pnmtops", "pnmtops -nocenter -noturn {ppm} > {out}"},
    {"pnmtops -rle", "pnmtops -nocenter -noturn -psfilter -rle -ascii85 {ppm} > {out}"},
    {"pnmtops -flate", "pnmtops -nocenter -noturn -psfilter -flate -ascii85 {ppm} > {out}"},
    {"tiff2ps -1", "pnmtotiff -truecolor {ppm} > {tif} && tiff2ps -1 -e {tif} > {out}"},
    {"tiff2ps -2", "pnmtotiff -truecolor {ppm} > {tif} && tiff2ps -2 -e {tif} > {out}"},
    {"Pillow", "/usr/bin/python3 -c \"import sys; from PIL import Image; "
               "Image.open(sys.argv[1]).save(sys.argv[2], 'EPS')\" {ppm} {out}"},
    {"ImageMagick eps2", "convert {ppm} eps2:{out}"},
    {"ImageMagick eps3 Zip", "convert {ppm} -compress Zip eps3:{out}"},
    {"ImageMagick epsf", "convert {ppm} epsf:{out}"},
};

std::string Replace(std::string text, const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        text.replace(at, key.size(), value);
        at += value.size();
    }
    return text;
}

TEST(ReadingOnce, EveryFileIsDescribedAndLoadedAsByEachCodecInTurn) {
    // A page that loops runs into the limit either way; a short one keeps the test short.
    ScopedSetting<double> limit(&KernelSettings::RenderTimeLimitSeconds,
                                &KernelSettings::SetRenderTimeLimitSeconds, 1.0);
    std::vector<std::string> files;
    for (const char* folder : {"/tests/data/siblings", "/tests/data/crashers", "/samples"}) {
        const std::filesystem::path root = std::string(PIXMORA_SOURCE_DIR) + folder;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path().string());
            }
        }
    }
    Pixmora::Tests::TempDir scratch;
    const std::string ppm = scratch.File("picture.ppm");
    std::vector<uint8_t> samples(37 * 23 * 3);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<uint8_t>(i * 7 + i / 111);
    }
    WritePnm(ppm, 37, 23, true, samples);
    int written = 0;
    for (size_t i = 0; i < std::size(kWriters); ++i) {
        const std::string out = scratch.File("writer" + std::to_string(i) + ".eps");
        const std::string command =
            Replace(Replace(Replace(kWriters[i].second, "{ppm}", Quote(ppm)), "{out}", Quote(out)),
                    "{tif}", Quote(scratch.File("picture.tif")));
        if (RunTool("(" + command + ") 2>/dev/null") && std::filesystem::file_size(out) > 0) {
            files.push_back(out);
            ++written;
        } else {
            std::cout << "[ writer missing or failed ] " << kWriters[i].first << "\n";
        }
    }
    ASSERT_GT(files.size(), 20u);
    for (const std::string& file : files) {
        Outcome before;
        AskEveryCodec(file, before);
        Outcome now;
        ThroughTheKernel(file, now);
        ASSERT_EQ(now.Text(), before.Text()) << file;
        EXPECT_EQ(now.bitmap.Palette.size(), before.bitmap.Palette.size()) << file;
        EXPECT_TRUE(now.bitmap.Data == before.bitmap.Data) << file << ": the pixels differ";
    }
    std::cout << "[ compared ] " << files.size() << " files, " << written << " from writers\n";
}

// How a page's image data is written: the data source its program gives the image operator, and
// the data as that reads it.
struct DataWay {
    const char* name;
    const char* source;
    std::vector<uint8_t> (*encode)(const std::vector<uint8_t>&);
};

std::vector<uint8_t> Flate15(const std::vector<uint8_t>& b) {
    return Pixmora::Tests::DeflatedWithWindow(b, 15);
}
// A small window: zlib streams it, where libdeflate would inflate it whole.
std::vector<uint8_t> Flate9(const std::vector<uint8_t>& b) {
    return Pixmora::Tests::DeflatedWithWindow(b, 9);
}
std::vector<uint8_t> Ascii85(const std::vector<uint8_t>& b) {
    return Pixmora::Tests::Ascii85Text(b);
}
std::vector<uint8_t> Ascii85Flate(const std::vector<uint8_t>& b) {
    return Pixmora::Tests::Ascii85Text(Flate15(b));
}
std::vector<uint8_t> Ascii85RunLength(const std::vector<uint8_t>& b) {
    return Pixmora::Tests::Ascii85Text(Pixmora::Tests::RunLengthData(b));
}
std::vector<uint8_t> HexRunLength(const std::vector<uint8_t>& b) {
    return Pixmora::Tests::HexText(Pixmora::Tests::RunLengthData(b));
}
std::vector<uint8_t> Hex(const std::vector<uint8_t>& b) {
    std::vector<uint8_t> text = Pixmora::Tests::HexText(b, 64, "");
    // The last string's bytes past the picture: read, not painted.
    const std::vector<uint8_t> more = Pixmora::Tests::HexText(std::vector<uint8_t>(16, 7), 64, "");
    text.insert(text.end(), more.begin(), more.end());
    return text;
}
std::vector<uint8_t> Lzw(const std::vector<uint8_t>& b) {
    return Pixmora::Tests::LzwData(b, 1);
}

// A grey page whose data, written `way`, holds `seed`'s samples.
std::vector<uint8_t> GreyPage(int w, int h, uint8_t seed, const DataWay& way) {
    std::vector<uint8_t> samples(size_t(w) * size_t(h));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<uint8_t>(seed + i * 13);
    }
    const std::string size = std::to_string(w) + " " + std::to_string(h);
    std::vector<uint8_t> page =
        Text("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + size + "\n%%EndComments\n" + size +
             " scale " + size + " 8 [" + std::to_string(w) + " 0 0 -" + std::to_string(h) + " 0 " +
             std::to_string(h) + "] " + way.source + " image\n");
    const std::vector<uint8_t> data = way.encode(samples);
    page.insert(page.end(), data.begin(), data.end());
    const std::vector<uint8_t> after = Text("\nshowpage\n");
    page.insert(page.end(), after.begin(), after.end());
    return page;
}

// Finding where the data ends decodes it, and its load uses that: never another file's, even
// where the other file's data sits at the same offset with the same size, and whether the
// description was its own (`info`) or the load's.
TEST(ReadingOnce, DataDecodedWhileDescribedServesOnlyItsOwnReading) {
    const DataWay ways[] = {
        {"Flate", "currentfile /FlateDecode filter", Flate15},
        {"Flate, small window", "currentfile /FlateDecode filter", Flate9},
        {"ASCII85", "currentfile /ASCII85Decode filter", Ascii85},
        {"ASCII85, Flate", "currentfile /ASCII85Decode filter /FlateDecode filter", Ascii85Flate},
        {"ASCII85, RunLength", "currentfile /ASCII85Decode filter /RunLengthDecode filter",
         Ascii85RunLength},
        {"hex, RunLength", "currentfile /ASCIIHexDecode filter /RunLengthDecode filter",
         HexRunLength},
        {"LZW", "currentfile /LZWDecode filter", Lzw},
        // Strings of 48 bytes: the last one read past the picture's 2048.
        {"readhexstring", "{currentfile 48 string readhexstring pop}", Hex},
    };
    for (const DataWay& way : ways) {
        Pixmora::Tests::TempDir scratch;
        const std::string a = scratch.File("a.eps");
        const std::string b = scratch.File("b.eps");
        WriteBytes(a, GreyPage(64, 32, 1, way));
        WriteBytes(b, GreyPage(64, 32, 2, way));
        FILEINFO info;
        ASSERT_EQ(Pxm_FileInfo(a, info, {}, nullptr), RESULT_SUCCESS) << way.name;
        for (const auto& [path, seed] : {std::pair{b, 2}, std::pair{a, 1}, std::pair{a, 1}}) {
            BitmapHandle bitmap;
            FILEINFO loaded;
            KernelCodecsRedirects files = FileSystemRedirects();
            ASSERT_EQ(Pxm_LoadFile(files, path, bitmap, loaded, {}, nullptr), RESULT_SUCCESS)
                << way.name;
            ASSERT_EQ(bitmap.Width, 64) << way.name;
            ASSERT_EQ(bitmap.Height, 32) << way.name;
            for (int32_t i = 0; i < 64 * 32; ++i) {
                ASSERT_EQ(Pixel(bitmap, i % 64, i / 64)[0], static_cast<uint8_t>(seed + i * 13))
                    << way.name << ", " << path << " pixel " << i;
            }
        }
    }
}

// The recording siblings accept anything they are asked about, so the codec that answers, and
// which modules were loaded at all, show whom the kernel asked: with no EPS module in their
// directory, a file that begins with "%!" goes to "PDF" without loading TIF or WMF.
TEST(ReadingOnce, OnlyTheCodecsThatCanRecogniseTheFirstBytesAreLoaded) {
    ScopedEnv codecs("PIXMORA_CODEC_PATH", Pixmora::Tests::FakeCodecDirectory("recording"));
    const std::vector<Pixmora::Tests::SiblingState*> states =
        Pixmora::Tests::ResetRecordingSiblings();
    ASSERT_EQ(states.size(), 3u);
    Pixmora::Tests::SiblingState& pdf = *states[0];
    Pixmora::Tests::SiblingState& tif = *states[1];
    Pixmora::Tests::SiblingState& wmf = *states[2];
    Pixmora::Tests::TempDir scratch;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* codec;
        int tifObjects; // codec objects made by the end of the case, in this order of cases
        int wmfObjects;
    } cases[] = {
        {"postscript.eps", Text("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n"), "PDF", 0, 0},
        {"dos.eps", {0xC5, 0xD0, 0xD3, 0xC6, 30, 0, 0, 0, 1, 0, 0, 0}, "PDF", 0, 0},
        {"metafile.wmf", {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 1, 2, 3, 4}, "WMF", 0, 1},
        {"picture.tif", {'I', 'I', 42, 0, 8, 0, 0, 0}, "TIF", 1, 1},
        {"other.bin", Text("FAKE, nobody's magic"), "TIF", 1, 1},
    };
    for (const Case& c : cases) {
        const std::string path = scratch.File(c.name);
        WriteBytes(path, c.bytes);
        FILEINFO info;
        std::string used;
        EXPECT_EQ(Pxm_FileInfo(path, info, {}, &used), RESULT_SUCCESS) << c.name;
        EXPECT_EQ(used, c.codec) << c.name;
        BitmapHandle bitmap;
        used.clear();
        EXPECT_EQ(Pxm_LoadFile(path, bitmap, info, {}, &used), RESULT_SUCCESS) << c.name;
        EXPECT_EQ(used, c.codec) << c.name;
        EXPECT_EQ(tif.constructions.load(), c.tifObjects) << c.name;
        EXPECT_EQ(wmf.constructions.load(), c.wmfObjects) << c.name;
    }
    // The load (after the two descriptions) read the file through the kernel's one open of it.
    const std::vector<Pixmora::Tests::SiblingCall> calls = pdf.Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[2].entry, "fltLoad");
    EXPECT_EQ(calls[2].firstBytes, Text("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n"));
    EXPECT_EQ(calls[2].seekEnd, 47);
}

} // namespace
} // namespace Pixmora::Kernel::Testing
