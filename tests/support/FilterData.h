#pragma once

// Encoders that make the PostScript filters' data: hexadecimal and ASCII85 text, RunLength, LZW
// and zlib's Flate. Kept apart from the decoders they feed, so that a fault in one is not
// hidden by the same fault in the other. Used by the raster tests and benchmarks.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Pixmora::Tests {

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
    return std::vector<uint8_t>(text.begin(), text.end());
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
    return std::vector<uint8_t>(text.begin(), text.end());
}

// RunLengthDecode data: repeats of `minRun` (2 or more) or more as runs, the rest as literals,
// then 128.
inline std::vector<uint8_t> RunLengthData(const std::vector<uint8_t>& bytes, size_t minRun = 3) {
    // Whether `minRun` equal bytes start at `at`.
    auto runAt = [&](size_t at) {
        if (at + minRun > bytes.size()) {
            return false;
        }
        return std::all_of(bytes.begin() + static_cast<ptrdiff_t>(at + 1),
                           bytes.begin() + static_cast<ptrdiff_t>(at + minRun),
                           [&](uint8_t b) { return b == bytes[at]; });
    };
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t run = 1;
        while (i + run < bytes.size() && run < 128 && bytes[i + run] == bytes[i]) {
            ++run;
        }
        if (run >= minRun) {
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(bytes[i]);
            i += run;
            continue;
        }
        size_t lit = 0;
        while (i + lit < bytes.size() && lit < 128 && !runAt(i + lit)) {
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

// zlib's stream at its default level.
inline std::vector<uint8_t> Deflated(const std::vector<uint8_t>& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> out(size);
    compress(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()));
    out.resize(size);
    return out;
}

// zlib's stream at its default level with a window of 2^bits bytes (9 to 15).
inline std::vector<uint8_t> DeflatedWithWindow(const std::vector<uint8_t>& bytes, int bits) {
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(bytes.size())));
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

} // namespace Pixmora::Tests
