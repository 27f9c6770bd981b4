#include "tests/support/CountingRedirects.h"

#include "format/HexDecode.h"
#include "host/Records.h"
#include "load/ReadByte.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;
using Bytes = std::vector<uint8_t>;

// Hexadecimal text as files hold it, and worse: upper-case digits with PostScript's white space,
// vertical tabs, lower-case digits and any other byte at random places, sometimes in long runs, so
// that the vector paths meet every split of a 32-byte chunk.
std::string RandomText(std::mt19937& random, size_t length) {
    static const char upper[] = "0123456789ABCDEF";
    static const char lower[] = "abcdef";
    static const char skipped[] = {' ', '\r', '\n', '\t', '\f', '\0'};
    const int style = static_cast<int>(random() % 4); // how often the text breaks its digits
    const uint32_t breakOdds[] = {2, 8, 40, 1000};
    std::string text;
    text.reserve(length);
    while (text.size() < length) {
        const uint32_t roll = random() % breakOdds[style];
        if (roll != 0) {
            text += upper[random() % 16];
            continue;
        }
        switch (random() % 6) {
        case 0:
        case 1:
            text.append(1 + random() % 40, skipped[random() % sizeof skipped]);
            break;
        case 2:
            text += skipped[random() % sizeof skipped];
            break;
        case 3:
            text += '\v';
            break;
        case 4:
            text += lower[random() % 6];
            break;
        default:
            text += static_cast<char>(random() % 256);
            break;
        }
    }
    text.resize(length);
    return text;
}

// The format's rule written out plainly, independent of the code under test: the bytes that
// 2n digits make, those never reached 0, the one being assembled keeping its high digit, and how
// many text bytes were taken (up to the last digit wanted, or all of them).
struct Reference {
    Bytes bytes;
    size_t taken = 0;
};

Reference Decode(const std::string& text, size_t from, int32_t n) {
    Reference out;
    out.bytes.assign(static_cast<size_t>(n), 0);
    const auto wanted = static_cast<size_t>(n) * 2;
    size_t digits = 0;
    size_t i = from;
    while (digits < wanted && i < text.size()) {
        const auto c = static_cast<uint8_t>(text[i++]);
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0) {
            continue;
        }
        const auto value = static_cast<uint8_t>(c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                : c < 65             ? c - 48
                                                                     : c - 55);
        uint8_t& byte = out.bytes[digits / 2];
        byte =
            digits % 2 == 0 ? static_cast<uint8_t>(value << 4) : static_cast<uint8_t>(byte | value);
        ++digits;
    }
    out.taken = i - from;
    return out;
}

std::vector<EpsHexPath> Paths() {
    std::vector<EpsHexPath> paths;
    for (EpsHexPath path : {EpsHexPath::Scalar, EpsHexPath::Sse2, EpsHexPath::Avx2}) {
        if (EpsHexPathAvailable(path)) {
            paths.push_back(path);
        }
    }
    return paths;
}

const char* NameOf(EpsHexPath path) {
    switch (path) {
    case EpsHexPath::Sse2:
        return "SSE2";
    case EpsHexPath::Avx2:
        return "AVX2";
    default:
        return "scalar";
    }
}

// Every path, on random text cut into random pieces and requests of random sizes, starting at
// even and odd digit counts, gives the reference's bytes and takes the reference's text bytes.
TEST(HexDecodePaths, EveryPathDecodesAsTheReference) {
    std::mt19937 random(20261223);
    for (EpsHexPath path : Paths()) {
        SCOPED_TRACE(NameOf(path));
        for (int round = 0; round < 3000; ++round) {
            const size_t length = round < 200 ? static_cast<size_t>(round) : random() % 2000;
            const std::string text = RandomText(random, length);
            const auto n = static_cast<int32_t>(1 + random() % 700);
            const Reference expected = Decode(text, 0, n);

            // The text arrives in pieces, as refills of a window deliver it.
            Bytes dest(static_cast<size_t>(n), 0xA5);
            EpsHexProgress progress;
            progress.dest = dest.data();
            progress.wanted = static_cast<uint32_t>(n) * 2;
            size_t at = 0;
            while (at < text.size() && progress.digits < progress.wanted) {
                const size_t piece = std::min<size_t>(text.size() - at, 1 + random() % 300);
                const auto* bytes = reinterpret_cast<const uint8_t*>(text.data()) + at;
                const size_t taken = EpsDecodeHexTextWith(path, bytes, piece, progress);
                ASSERT_LE(taken, piece);
                at += taken;
                if (taken < piece) {
                    break; // the request is complete
                }
            }
            ASSERT_EQ(at, expected.taken) << "round " << round;
            // Bytes past the digits decoded are not the decoder's to define.
            const size_t defined = (progress.digits + 1) / 2;
            ASSERT_TRUE(std::equal(dest.begin(), dest.begin() + static_cast<ptrdiff_t>(defined),
                                   expected.bytes.begin()))
                << "round " << round;
        }
    }
}

// The production entry takes the best path and agrees with the scalar one.
TEST(HexDecodePaths, TheDefaultPathIsTheScalarOnesEqual) {
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        const std::string text = RandomText(random, random() % 4000);
        const auto n = static_cast<int32_t>(1 + random() % 2000);
        Bytes fast(static_cast<size_t>(n), 0), plain(static_cast<size_t>(n), 0);
        EpsHexProgress a{fast.data(), 0, static_cast<uint32_t>(n) * 2};
        EpsHexProgress b{plain.data(), 0, static_cast<uint32_t>(n) * 2};
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        ASSERT_EQ(EpsDecodeHexText(bytes, text.size(), a),
                  EpsDecodeHexTextScalar(bytes, text.size(), b));
        ASSERT_EQ(a.digits, b.digits);
        const size_t defined = (a.digits + 1) / 2;
        ASSERT_TRUE(std::equal(fast.begin(), fast.begin() + static_cast<ptrdiff_t>(defined),
                               plain.begin()));
    }
}

// EpsReadHexBytes over a stream, for every window size from 1 up: rows of random sizes give the
// reference's bytes, the stream's end included, and every refill asks for a whole window.
TEST(HexDecodePaths, TheReaderMatchesTheReferenceForEveryWindowSize) {
    std::mt19937 random(42);
    std::vector<uint32_t> windows;
    for (uint32_t w = 1; w <= 300; ++w) {
        windows.push_back(w);
    }
    for (uint32_t w : {511u, 512u, 4096u, 65536u}) {
        windows.push_back(w);
    }
    for (uint32_t window : windows) {
        SCOPED_TRACE("window of " + std::to_string(window));
        const std::string text = RandomText(random, 500 + random() % 3000);
        Pixmora::Tests::CountingMemoryFiles io;
        KernelCodecsRedirects redirects = io.set;
        DUMMYDISPATCH dispatch{redirects};
        io.Put("file", text);
        std::unique_ptr<KernelStream> stream = io.OpenOwned("file");
        Bytes buffer(window, 'F'); // stale digits that no fill wrote must never be taken
        READBYTE reader;
        reader.pDispatch = &dispatch;
        reader.fd = stream.get();
        reader.buffer = buffer.data();
        reader.buffer_length = window;
        EpsFillReadByte(&reader);

        size_t at = 0;
        // Past the end of the text as well: those rows are all absent digits.
        while (at <= text.size() + 100) {
            const auto n = static_cast<int32_t>(1 + random() % 200);
            const Reference expected = Decode(text, std::min(at, text.size()), n);
            Bytes row(static_cast<size_t>(n), 0x5A);
            EpsReadHexBytes(&reader, row.data(), n);
            ASSERT_EQ(row, expected.bytes) << "at text byte " << at;
            at += expected.taken == 0 ? 100 : expected.taken;
        }
        for (int32_t count : io.counts().readCounts) {
            ASSERT_EQ(count, static_cast<int32_t>(window));
        }
    }
}

} // namespace
