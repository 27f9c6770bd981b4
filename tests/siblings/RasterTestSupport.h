#pragma once

// Helpers of the raster decoder's tests: a byte source over memory, reading a source to its end
// in pieces of a chosen size, the encoders that make the filters' test data, and a plan's file
// put behind a stream reader.

#include "SiblingTestSupport.h"
#include "tests/support/TempDir.h"

#include "siblings/pdf/raster/ByteSource.h"
#include "support/StreamReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Pixmora::Kernel::Testing {

using namespace Codecs::Siblings::Raster;

// Bytes from memory, ending (End) after the last one.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    size_t Read(std::span<uint8_t> out) override {
        const size_t n = std::min(out.size(), bytes_.size() - pos_);
        std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(pos_), n, out.begin());
        pos_ += n;
        if (n < out.size()) {
            Stop(SourceStatus::End);
        }
        return n;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

// Everything a source produces, asked for `piece` bytes at a time; stops after `limit` bytes.
inline std::vector<uint8_t> ReadAll(ByteSource& source, size_t piece = 4096,
                                    size_t limit = size_t{1} << 26) {
    std::vector<uint8_t> all;
    std::vector<uint8_t> buffer(piece);
    while (all.size() < limit) {
        const size_t n = source.Read(buffer);
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n));
        if (n < piece) {
            break;
        }
    }
    return all;
}

inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1) {
    std::vector<uint8_t> bytes(n);
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Runs and noise both, so that every filter sees its cases.
        bytes[i] = (i / 97) % 3 == 0 ? uint8_t(i / 97) : uint8_t(x >> 16);
    }
    return bytes;
}

// Hexadecimal text in lines of `line` digits.
inline std::vector<uint8_t> HexText(const std::vector<uint8_t>& bytes, size_t line = 64,
                                    const char* end = ">") {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
        if ((2 * i + 2) % line == 0) {
            text += '\n';
        }
    }
    text += end;
    return Text(text);
}

// ASCII85 text in lines of 75 characters, with `z` for zero groups, ended by `~>`.
inline std::vector<uint8_t> Ascii85Text(const std::vector<uint8_t>& bytes) {
    std::string text;
    size_t column = 0;
    auto put = [&](char c) {
        text += c;
        if (++column == 75) {
            text += '\n';
            column = 0;
        }
    };
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const size_t n = std::min<size_t>(4, bytes.size() - i);
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) {
            v = v << 8 | (k < n ? bytes[i + k] : 0);
        }
        if (n == 4 && v == 0) {
            put('z');
            continue;
        }
        char group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>('!' + v % 85);
            v /= 85;
        }
        for (size_t k = 0; k < n + 1; ++k) {
            put(group[k]);
        }
    }
    text += "~>";
    return Text(text);
}

// RunLengthDecode data: repeats of three or more as runs, the rest as literals, then 128.
inline std::vector<uint8_t> RunLengthData(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t run = 1;
        while (i + run < bytes.size() && run < 128 && bytes[i + run] == bytes[i]) {
            ++run;
        }
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(bytes[i]);
            i += run;
            continue;
        }
        size_t lit = 0;
        while (i + lit < bytes.size() && lit < 128 &&
               !(i + lit + 2 < bytes.size() && bytes[i + lit] == bytes[i + lit + 1] &&
                 bytes[i + lit] == bytes[i + lit + 2])) {
            ++lit;
        }
        out.push_back(static_cast<uint8_t>(lit - 1));
        out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(i),
                   bytes.begin() + static_cast<ptrdiff_t>(i + lit));
        i += lit;
    }
    out.push_back(128);
    return out;
}

// LZW codes, high bit first, starting with a clear code and clearing when the table is full.
inline std::vector<uint8_t> LzwData(const std::vector<uint8_t>& bytes, int early) {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int count = 0;
    int width = 9;
    auto emit = [&](uint32_t code) {
        acc = acc << width | code;
        count += width;
        while (count >= 8) {
            out.push_back(static_cast<uint8_t>(acc >> (count - 8)));
            count -= 8;
        }
    };
    std::map<std::pair<int, uint8_t>, int> table;
    int next = 258;
    emit(256);
    int w = -1;
    for (uint8_t c : bytes) {
        if (w < 0) {
            w = c;
            continue;
        }
        auto it = table.find({w, c});
        if (it != table.end()) {
            w = it->second;
            continue;
        }
        emit(static_cast<uint32_t>(w));
        table[{w, c}] = next++;
        // The decoder adds each entry one code later than this, so its "one code early" is
        // this side's "when the table needs it".
        if (next + early > (1 << width) && width < 12) {
            ++width;
        }
        if (next >= 4094) {
            emit(256);
            table.clear();
            next = 258;
            width = 9;
        }
        w = c;
    }
    if (w >= 0) {
        emit(static_cast<uint32_t>(w));
        ++next;
        if (next + early > (1 << width) && width < 12) {
            ++width;
        }
    }
    emit(257);
    if (count > 0) {
        out.push_back(static_cast<uint8_t>(acc << (8 - count)));
    }
    return out;
}

inline std::vector<uint8_t> Deflated(const std::vector<uint8_t>& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> out(size);
    compress(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()));
    out.resize(size);
    return out;
}

// A plan's file: `program` text, the image data after it. The offset of the data's first byte
// after the operator token is program.size() (the program ends with the operator's token).
struct PlanFile {
    explicit PlanFile(const std::vector<uint8_t>& bytes) : file(bytes, 0) {}
    WindowedFile file;
    Codecs::StreamReader Reader() { return Codecs::StreamReader(file.Redirects(), file.Stream()); }
};

inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace Pixmora::Kernel::Testing
