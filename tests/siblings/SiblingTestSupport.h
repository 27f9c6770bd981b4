#pragma once

// Helpers of the sibling codecs' tests: fixture files, records over memory files, a file seen
// through the EPS codec's section window, bitmaps read back as RGBA, and Debian's reference tools
// run on a temporary directory.

#include "delegate/SectionWindow.h"
#include "host/Bitmap.h"
#include "host/Codec.h"
#include "host/Records.h"
#include "host/Results.h"
#include "kernel/LoadCallback.h"
#include "kernel/Streams.h"
#include "tests/kernel/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace Pixmora::Kernel::Testing {

using Codecs::KernelCodecsRedirects;

inline std::string Fixture(const std::string& name) {
    return std::string(PIXMORA_SOURCE_DIR) + "/tests/data/siblings/" + name;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    return Pixmora::Tests::ReadFileBytes(path);
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    Pixmora::Tests::WriteFileBytes(path, bytes);
}

inline std::vector<uint8_t> Text(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A binary PGM (grey) or PPM (colour) of maxval 255, for the tools that read them.
inline void WritePnm(const std::string& path, int64_t width, int64_t height, bool colour,
                     const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> bytes =
        Text(std::string(colour ? "P6" : "P5") + "\n" + std::to_string(width) + " " +
             std::to_string(height) + "\n255\n");
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    WriteBytes(path, bytes);
}

using Pixmora::Tests::TempDir;

// A file of `bytes` seen from byte `base` on, the way a sibling sees a section of a DOS EPS file:
// the EPS codec's own section window, installed over a memory stream of the whole file. Open
// (any name) answers that one stream placed at the base, Close leaves it open, a seek from the
// start counts from the base, a seek from the end from the end of the whole file, and reads are
// not bounded by the section. Junk before and after the section shows whether a codec keeps to
// the window.
class WindowedFile {
public:
    WindowedFile(std::vector<uint8_t> bytes, int64_t base) : base_(base) {
        const int64_t size = static_cast<int64_t>(bytes.size()) - base;
        files_.Put(NAME, std::move(bytes));
        stream_ = files_.Open(NAME, Codecs::OPEN_MODE_OPEN, Codecs::ACCESS_READ);
        window_.emplace(redirects_, stream_.get(), base, size);
        // Counted on top of the window, so that the counts are what the codec asked of it.
        redirects_.Open = [this, open = redirects_.Open](const std::string& name, int32_t mode,
                                                         int32_t access, int32_t share) {
            ++opens_;
            return open(name, mode, access, share);
        };
        redirects_.Close = [this, close = redirects_.Close](KernelStream* stream) {
            ++closes_;
            close(stream);
        };
    }
    WindowedFile(const WindowedFile&) = delete;
    WindowedFile& operator=(const WindowedFile&) = delete;

    // A file of junk, `bytes`, then more junk.
    static std::vector<uint8_t> Surrounded(const std::vector<uint8_t>& bytes, size_t before,
                                           size_t after) {
        std::vector<uint8_t> all(before + bytes.size() + after, 0x5A);
        std::fill_n(all.begin(), before, uint8_t{0xA5});
        std::copy(bytes.begin(), bytes.end(), all.begin() + static_cast<std::ptrdiff_t>(before));
        return all;
    }

    KernelCodecsRedirects& Redirects() { return redirects_; }
    // The stream, placed at the section's first byte as the window's Open places it.
    KernelStream* Stream() {
        stream_->Seek(base_, Codecs::SEEK_FROM_START);
        return stream_.get();
    }
    int Opens() const { return opens_; }
    int Closes() const { return closes_; }

private:
    static constexpr const char* NAME = "whole file";

    int64_t base_;
    MemoryFileSystem files_;
    std::unique_ptr<MemoryStream> stream_;
    KernelCodecsRedirects redirects_ = MemoryRedirects(files_);
    std::optional<Codecs::WindowInstallation> window_; // restored before the set goes
    int opens_ = 0;
    int closes_ = 0;
};

// A codec's fltInfo on an open stream.
inline int32_t InfoOf(Codecs::DefaultCodec& codec, KernelCodecsRedirects& redirects,
                      KernelStream* stream, FILEINFO& info) {
    Codecs::INFODISPATCH record(redirects);
    record.fd = stream;
    record.pInfo = &info;
    return codec.fltInfo(&record);
}

// A codec's fltLoad of `name` into `bitmap` with a row callback of the test's own.
inline int32_t LoadWith(Codecs::DefaultCodec& codec, KernelCodecsRedirects& redirects,
                        const std::string& name, BitmapHandle& bitmap, FILEINFO& info,
                        Codecs::Interfaces::FILEREADCALLBACK callback, void* user = nullptr) {
    Codecs::LOADDISPATCH record(redirects);
    record.pszFile = name;
    record.pFileInfo = &info;
    record.pBitmap = &bitmap;
    record.pUserData = user;
    record.pfnCallback = std::move(callback);
    return codec.fltLoad(&record);
}

// Puts a kernel setting back as it was when the scope ends; sets it meanwhile when given a
// value.
template <typename T> class ScopedSetting {
public:
    ScopedSetting(T (*get)(), void (*set)(T)) : set_(set), old_(get()) {}
    ScopedSetting(T (*get)(), void (*set)(T), T value) : ScopedSetting(get, set) { set(value); }
    ~ScopedSetting() { set_(old_); }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    void (*set_)(T);
    T old_;
};

// What the load callback was given, beside the rows themselves (which the kernel's callback
// stores into the bitmap).
struct DeliveryLog {
    std::vector<uint32_t> flags;
    std::vector<int32_t> rows;
    bool singleLines = true;
};

// A codec's fltLoad of `name` into `bitmap` through the kernel's own row callback.
inline int32_t LoadOf(Codecs::DefaultCodec& codec, KernelCodecsRedirects& redirects,
                      const std::string& name, BitmapHandle& bitmap, FILEINFO& info,
                      DeliveryLog* log = nullptr) {
    return LoadWith(
        codec, redirects, name, bitmap, info,
        [](FILEINFO* i, BitmapHandle* b, uint8_t* buffer, uint32_t flags, int32_t row,
           int32_t lines, void* user) {
            if (auto* l = static_cast<DeliveryLog*>(user); l != nullptr) {
                l->flags.push_back(flags);
                l->rows.push_back(row);
                l->singleLines = l->singleLines && lines == 1;
            }
            return StoreRowsCallback(i, b, buffer, flags, row, lines, nullptr);
        },
        log);
}

// A pixel of a loaded bitmap, counted from the top, as R, G, B, A (palette entries opaque).
inline std::array<uint8_t, 4> Pixel(const BitmapHandle& bitmap, int32_t x, int32_t y) {
    const uint8_t* row = bitmap.Row(bitmap.StorageRow(y));
    auto fromPalette = [&](size_t index) -> std::array<uint8_t, 4> {
        if (index >= bitmap.Palette.size()) {
            return {0, 0, 0, 0};
        }
        const RgbQuad& q = bitmap.Palette[index];
        return {q.rgbRed, q.rgbGreen, q.rgbBlue, 255};
    };
    const bool bgr = bitmap.Order == ORDER_BGR;
    switch (bitmap.BitsPerPixel) {
    case 1:
        return fromPalette((row[x / 8] >> (7 - x % 8)) & 1);
    case 4:
        return fromPalette((row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15);
    case 8:
        return fromPalette(row[x]);
    case 24: {
        const uint8_t* p = row + 3 * x;
        return bgr ? std::array<uint8_t, 4>{p[2], p[1], p[0], 255}
                   : std::array<uint8_t, 4>{p[0], p[1], p[2], 255};
    }
    default: {
        const uint8_t* p = row + 4 * x;
        return bgr ? std::array<uint8_t, 4>{p[2], p[1], p[0], p[3]}
                   : std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
    }
    }
}

// A picture from a reference tool, `N` samples a pixel, rows top first.
template <size_t N> struct ToolImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> samples;
    std::array<uint8_t, N> At(int32_t x, int32_t y) const {
        const uint8_t* p = samples.data() + (static_cast<size_t>(y) * width + x) * N;
        std::array<uint8_t, N> pixel;
        std::copy_n(p, N, pixel.begin());
        return pixel;
    }
};
using RgbImage = ToolImage<3>;
using RgbaImage = ToolImage<4>;

// A binary PPM (P6, maxval 255) as written by gs and pngtopnm; empty on any other file.
inline RgbImage ReadPpm(const std::string& path) {
    RgbImage image;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    auto number = [&in]() {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        int value = -1;
        in >> value;
        return value;
    };
    const int w = number();
    const int h = number();
    const int maxValue = number();
    in.get();
    if (magic != "P6" || w <= 0 || h <= 0 || maxValue != 255) {
        return image;
    }
    image.samples.resize(static_cast<size_t>(w) * h * 3);
    in.read(reinterpret_cast<char*>(image.samples.data()),
            static_cast<std::streamsize>(image.samples.size()));
    if (!in) {
        return RgbImage{};
    }
    image.width = w;
    image.height = h;
    return image;
}

// Whether a program is on the PATH.
inline bool HaveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command line; true when it exits with status 0. Paths come from the tests'
// own scratch directories and fixture names, quoted by the caller.
inline bool RunTool(const std::string& command) {
    return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

inline std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

} // namespace Pixmora::Kernel::Testing
