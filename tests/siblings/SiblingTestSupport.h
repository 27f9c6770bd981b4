#pragma once

// Helpers of the sibling codecs' tests: fixture files, records over memory files, a window that
// shows a file from an offset (as the EPS codec's section window does), bitmaps read back as
// RGBA, and Debian's reference tools run on a scratch directory.

#include "host/Bitmap.h"
#include "host/Codec.h"
#include "host/Records.h"
#include "host/Results.h"
#include "kernel/LoadCallback.h"
#include "kernel/Streams.h"
#include "tests/kernel/ScopedEnv.h"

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
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> Text(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A fresh directory under TMPDIR (or /tmp), removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                              "/pixmora-siblings-XXXXXX";
        if (char* made = ::mkdtemp(pattern.data()); made != nullptr) {
            path_ = made;
        }
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    size_t Entries() const {
        size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(path_);
             it != std::filesystem::directory_iterator(); ++it) {
            ++n;
        }
        return n;
    }

private:
    std::filesystem::path path_;
};

// A file of `bytes` seen from byte `base` on, the way a sibling sees a section of a DOS EPS file:
// Open (any name) answers the one stream placed at the base, Close leaves it open, a seek from the
// start counts from the base, a seek from the end from the end of the whole file, and reads are
// not bounded by the section. Junk before and after the section shows whether a codec keeps to
// the window.
class WindowedFile {
public:
    WindowedFile(std::vector<uint8_t> bytes, int64_t base)
        : stream_(std::make_unique<MemoryStream>(
              std::make_shared<std::vector<uint8_t>>(std::move(bytes)), false)),
          base_(base) {
        KernelStream* s = stream_.get();
        redirects_.Open = [this, s](const std::string&, int32_t, int32_t, int32_t) {
            s->Seek(base_, Codecs::SEEK_FROM_START);
            ++opens_;
            return s;
        };
        redirects_.Read = [](KernelStream* stream, uint8_t* buffer, int32_t count) {
            return stream->Read(buffer, count);
        };
        redirects_.Write = [](KernelStream*, const uint8_t*, int32_t) -> uint32_t { return 0; };
        redirects_.Seek = [this](KernelStream* stream, int64_t offset, int32_t origin) {
            const int64_t target = origin == Codecs::SEEK_FROM_START ? base_ + offset : offset;
            return stream->Seek(target, origin) - base_;
        };
        redirects_.Close = [this](KernelStream*) { ++closes_; };
    }

    // A file of junk, `bytes`, then more junk.
    static std::vector<uint8_t> Surrounded(const std::vector<uint8_t>& bytes, size_t before,
                                           size_t after) {
        std::vector<uint8_t> all(before + bytes.size() + after, 0x5A);
        std::fill_n(all.begin(), before, uint8_t{0xA5});
        if (!bytes.empty()) {
            std::memcpy(all.data() + before, bytes.data(), bytes.size());
        }
        return all;
    }

    KernelCodecsRedirects& Redirects() { return redirects_; }
    KernelStream* Stream() {
        stream_->Seek(base_, Codecs::SEEK_FROM_START);
        return stream_.get();
    }
    int Opens() const { return opens_; }
    int Closes() const { return closes_; }

private:
    std::unique_ptr<MemoryStream> stream_;
    int64_t base_;
    KernelCodecsRedirects redirects_;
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
    Codecs::LOADDISPATCH record(redirects);
    record.pszFile = name;
    record.pFileInfo = &info;
    record.pBitmap = &bitmap;
    record.pUserData = log;
    record.pfnCallback = [](FILEINFO* i, BitmapHandle* b, uint8_t* buffer, uint32_t flags,
                            int32_t row, int32_t lines, void* user) {
        if (auto* l = static_cast<DeliveryLog*>(user); l != nullptr) {
            l->flags.push_back(flags);
            l->rows.push_back(row);
            l->singleLines = l->singleLines && lines == 1;
        }
        return StoreRowsCallback(i, b, buffer, flags, row, lines, nullptr);
    };
    return codec.fltLoad(&record);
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

// An RGB picture from a reference tool.
struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
    std::array<uint8_t, 3> At(int32_t x, int32_t y) const {
        const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
        return {p[0], p[1], p[2]};
    }
};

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
    image.rgb.resize(static_cast<size_t>(w) * h * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()),
            static_cast<std::streamsize>(image.rgb.size()));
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
