/*
 * Makes the benchmarks' square pictures as raw rows, as bitmaps and as raster EPS bytes.
 * PictureRows derives the samples from side, depth and pattern alone, so a later call with the
 * same arguments yields the same bytes to compare a load against. For an 8-bit EPS the rows go
 * into a grey bitmap and through the codec's writer into a memory file; for other depths they are
 * formatted here as hexadecimal text. The last EPS is kept in unguarded statics, so calls that
 * fetch it must not overlap.
 */
#include "bench/BenchPictures.h"

#include "codec/Codec.h"
#include "host/KernelMethods.h"
#include "host/Records.h"
#include "kernel/SaveConversion.h"
#include "kernel/Streams.h"
#include "tests/support/RasterEps.h"

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <tuple>

namespace PixmoraBench {

using namespace Pixmora::Kernel;

namespace {

// Channel 0 rises from left to right, channel 1 from top to bottom, and the others along the
// diagonal. With x and y below `side` the result stays within 0 to 255.
uint8_t GradientSample(int64_t x, int64_t y, int32_t side, int channel) {
    // A picture of one pixel would otherwise divide by zero.
    const int64_t span = side > 1 ? side - 1 : 1;
    switch (channel) {
    case 0:
        return static_cast<uint8_t>(x * 255 / span);
    case 1:
        return static_cast<uint8_t>(y * 255 / span);
    default:
        // Both coordinates add up to at most 2 * span: at side 5 the last corner gives 8 * 255 / 8
        // = 255.
        return static_cast<uint8_t>((x + y) * 255 / (2 * span));
    }
}

// The writer's layout for the image statements that it does not write itself.
std::vector<uint8_t> HandWrittenEps(int32_t side, int32_t bits, const std::vector<uint8_t>& rows) {
    Pixmora::Tests::RasterEpsLayout layout;
    layout.width = static_cast<uint32_t>(side);
    layout.height = static_cast<uint32_t>(side);
    layout.writerComments = false;
    layout.sampleBits = bits == 1 ? 1 : 8;
    // The string holds exactly one row: 128 bytes for 1024 pixels at 1 bit, 3072 at 24 bits.
    layout.picstr = std::to_string(RowBytes(side, bits));
    layout.imageCall = bits == 24 ? "false 3 colorimage" : "image";
    std::string text =
        Pixmora::Tests::JoinRasterEpsLines(Pixmora::Tests::RasterEpsPrologueLines(layout));
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    const int64_t rowBytes = RowBytes(side, bits);
    // Two digits a byte, and a CR LF for each 60 bytes, which comes to rows.size() / 30.
    text.reserve(text.size() + rows.size() * 2 + rows.size() / 30 + 64);
    for (int64_t y = 0; y < side; ++y) {
        const uint8_t* row = rows.data() + y * rowBytes;
        for (int64_t i = 0; i < rowBytes; ++i) {
            text += DIGITS[row[i] >> 4];
            text += DIGITS[row[i] & 15];
            // Lines are counted from the start of the row: 3072 bytes give 51 full lines and one
            // of 12 bytes.
            if (i % 60 == 59) {
                text += "\r\n";
            }
        }
        text += "\r\n";
    }
    text += "%%Trailer\r\nshowpage\r\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The codec's writer, to memory.
std::vector<uint8_t> WrittenEps(int32_t side, Pattern pattern) {
    BitmapHandle bitmap;
    MakeGreyBitmap(bitmap, side, pattern);
    MemoryFileSystem files;
    Codecs::KernelCodecsRedirects redirects = MemoryRedirects(files);
    Codecs::Codec codec;
    if (SaveBitmap(codec, redirects, "picture.eps", bitmap) != 1) {
        throw std::runtime_error("the writer failed on a benchmark picture");
    }
    // The file system is destroyed on return, so its bytes are moved out.
    return std::move(*files.Get("picture.eps"));
}

// A `side` x `side` bitmap of `bits` (8 or 24) holding the picture's rows.
void InitBitmap(BitmapHandle& bitmap, int32_t side, int32_t bits, Pattern pattern) {
    if (KernelMethods::Pxm_InitBitmap(&bitmap, bitmap.uStructSize, side, side, bits) != 1) {
        throw std::runtime_error("no bitmap for a benchmark picture");
    }
    const std::vector<uint8_t> rows = PictureRows(side, bits, pattern);
    const auto rowBytes = static_cast<size_t>(RowBytes(side, bits));
    // The source rows are packed; going through Row() for each leaves the spacing of the rows to
    // the bitmap.
    for (int32_t y = 0; y < side; ++y) {
        std::copy_n(rows.data() + static_cast<size_t>(y) * rowBytes, rowBytes, bitmap.Row(y));
    }
}

} // namespace

const char* PatternName(Pattern pattern) {
    return pattern == Pattern::Noise ? "noise" : "gradient";
}

int64_t RowBytes(int32_t side, int32_t bits) {
    // Rounds up to whole bytes, so 9 pixels at 1 bit take 2. Widening first keeps the product out
    // of 32-bit arithmetic.
    return (static_cast<int64_t>(side) * bits + 7) / 8;
}

std::vector<uint8_t> PictureRows(int32_t side, int32_t bits, Pattern pattern) {
    const int64_t rowBytes = RowBytes(side, bits);
    std::vector<uint8_t> rows(static_cast<size_t>(rowBytes * side));
    if (pattern == Pattern::Noise) {
        // The fixed seed, varied by side and depth, makes the noise repeatable, which comparing a
        // loaded picture with fresh rows depends on.
        std::mt19937_64 random(0x5eed + static_cast<uint64_t>(side) * 31 + bits);
        // Fills whole groups of eight; up to seven bytes at the end keep their zero. A 5 x 5
        // picture at 8 bits has 24 random bytes and one zero.
        for (size_t i = 0; i + 8 <= rows.size(); i += 8) {
            const uint64_t r = random();
            for (int b = 0; b < 8; ++b) {
                rows[i + b] = static_cast<uint8_t>(r >> (8 * b));
            }
        }
        return rows;
    }
    for (int64_t y = 0; y < side; ++y) {
        uint8_t* row = rows.data() + y * rowBytes;
        for (int64_t x = 0; x < side; ++x) {
            switch (bits) {
            case 1:
                // A ramp turned into black and white by an ordered threshold.
                if (GradientSample(x, y, side, 2) > ((x * 7 + y * 13) & 255)) {
                    // The rows start zeroed, so only set bits are written: x = 10 sets 0x20 in
                    // byte 1.
                    row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
                }
                break;
            case 8:
                row[x] = GradientSample(x, y, side, 2);
                break;
            default:
                for (int c = 0; c < 3; ++c) {
                    row[x * 3 + c] = GradientSample(x, y, side, c);
                }
                break;
            }
        }
    }
    return rows;
}

void MakeGreyBitmap(BitmapHandle& bitmap, int32_t side, Pattern pattern) {
    InitBitmap(bitmap, side, 8, pattern);
    std::vector<RgbQuad> grey(256);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        // Entry i is grey level i, so a sample's value is also its brightness.
        grey[static_cast<size_t>(i)] = RgbQuad{v, v, v, 255};
    }
    KernelMethods::Pxm_SetBitmapNewPalette(&bitmap, grey.data(), 256);
}

void MakeColourBitmap(BitmapHandle& bitmap, int32_t side, Pattern pattern) {
    InitBitmap(bitmap, side, 24, pattern);
}

int32_t SaveBitmap(Codecs::Codec& codec, Codecs::KernelCodecsRedirects& redirects,
                   const std::string& path, const BitmapHandle& bitmap,
                   const Codecs::SaveOptions& options) {
    Codecs::SAVEDISPATCH save(redirects);
    // The conversion has to be in place before fltSave runs with this dispatch.
    InstallSaveConversion(save);
    save.pszFile = path;
    save.pBitmap = const_cast<BitmapHandle*>(&bitmap); // the writer only reads it
    save.nBits = 8;
    save.Options = options;
    return codec.fltSave(&save);
}

std::vector<uint8_t> RasterEps(int32_t side, int32_t bits, Pattern pattern) {
    if (bits == 8) {
        return WrittenEps(side, pattern);
    }
    return HandWrittenEps(side, bits, PictureRows(side, bits, pattern));
}

std::shared_ptr<std::vector<uint8_t>> CachedRasterEps(int32_t side, int32_t bits, Pattern pattern) {
    static std::tuple<int32_t, int32_t, Pattern> key{0, 0, Pattern::Noise};
    static std::shared_ptr<std::vector<uint8_t>> text;
    const std::tuple<int32_t, int32_t, Pattern> wanted{side, bits, pattern};
    // The null test forces the first build whatever the key holds. It also covers a build that
    // threw, which leaves `text` empty beside the old key.
    if (text == nullptr || key != wanted) {
        text.reset(); // the old picture goes before the new one is made
        text = std::make_shared<std::vector<uint8_t>>(RasterEps(side, bits, pattern));
        key = wanted;
    }
    // The caller shares the cached bytes, so writing through the pointer would change what the
    // next caller gets.
    return text;
}

} // namespace PixmoraBench
