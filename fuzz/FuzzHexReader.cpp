// The hexadecimal reader on any bytes, window sizes and request sizes, compared with a plain
// model: the digits are the stream's bytes but blank, CR and LF, taken in order across refills.
//
// Input: byte 0 gives the window size (1 + its low 7 bits) and, in bit 7, a reader without a
// redirect set, which has only what the caller put into its window. Byte 1 gives the number of
// requests (1 to 16), then two bytes per request give its size as a signed 16-bit value. The
// rest is the stream.
//
// Every decoding path the build and the processor have (HexDecode.h) is then held to the
// byte-at-a-time one on the same stream, window and requests, so that the vector paths are
// covered whichever one the reader picks.

#include "format/HexDecode.h"
#include "fuzz/FuzzSupport.h"
#include "host/Records.h"
#include "load/ReadByte.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;

namespace {

// PostScript's white space.
bool Skipped(uint8_t c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0;
}

uint8_t DigitValue(uint8_t c) {
    if (c >= 'a' && c <= 'f') {
        return static_cast<uint8_t>(c - 'a' + 10);
    }
    return static_cast<uint8_t>(c < 65 ? c - 48 : c - 55);
}

// The reader's contract: 2n digits make n bytes, high nibble first; when the stream ends the
// byte being assembled keeps its high digit and the bytes after it are 0.
class Model {
public:
    Model(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    std::vector<uint8_t> Take(int32_t n) {
        std::vector<uint8_t> out(static_cast<size_t>(n), 0);
        for (int32_t k = 0; k < 2 * n; ++k) {
            while (next_ < size_ && Skipped(bytes_[next_])) {
                ++next_;
            }
            if (next_ == size_) {
                break;
            }
            const uint8_t digit = DigitValue(bytes_[next_++]);
            uint8_t& target = out[static_cast<size_t>(k / 2)];
            target = (k % 2 == 0) ? static_cast<uint8_t>(digit << 4) : (target | digit);
        }
        return out;
    }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t next_ = 0;
};

// The requests decoded straight from the stream through `path`, window by window as the reader
// takes them, next to the byte-at-a-time path: the same text bytes taken, the same digits and the
// same bytes stored, into exact-size buffers.
void CheckPath(EpsHexPath path, const uint8_t* text, size_t size, size_t window,
               const std::vector<int32_t>& sizes) {
    size_t atScalar = 0;
    size_t atPath = 0;
    for (const int32_t n : sizes) {
        if (n <= 0) {
            continue;
        }
        const auto length = static_cast<size_t>(n);
        std::unique_ptr<uint8_t[]> scalar(new uint8_t[length]);
        std::unique_ptr<uint8_t[]> vector(new uint8_t[length]);
        EpsHexProgress fromScalar{scalar.get(), 0, 2 * static_cast<uint32_t>(n)};
        EpsHexProgress fromPath{vector.get(), 0, 2 * static_cast<uint32_t>(n)};
        while (fromScalar.digits < fromScalar.wanted && atScalar < size) {
            const size_t end = std::min(size, (atScalar / window + 1) * window);
            atScalar += EpsDecodeHexTextScalar(text + atScalar, end - atScalar, fromScalar);
        }
        while (fromPath.digits < fromPath.wanted && atPath < size) {
            const size_t end = std::min(size, (atPath / window + 1) * window);
            atPath += EpsDecodeHexTextWith(path, text + atPath, end - atPath, fromPath);
        }
        PIXMORA_FUZZ_CHECK(atPath == atScalar && fromPath.digits == fromScalar.digits);
        PIXMORA_FUZZ_CHECK(std::memcmp(vector.get(), scalar.get(), (fromScalar.digits + 1) / 2) ==
                           0);
    }
}

} // namespace

int Pixmora::Fuzz::RunInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const uint32_t window = 1u + (data[0] & 0x7Fu);
    const bool withoutRedirects = (data[0] & 0x80u) != 0;
    const size_t requests = std::min<size_t>(1u + data[1] % 16u, (size - 2) / 2);
    std::vector<int32_t> sizes;
    for (size_t i = 0; i < requests; ++i) {
        sizes.push_back(static_cast<int16_t>(data[2 + 2 * i] | data[3 + 2 * i] << 8));
    }
    const size_t start = 2 + 2 * requests;
    const uint8_t* stream = data + start;
    const size_t streamSize = size - start;

    MemoryFileSystem files;
    files.Put("data", std::vector<uint8_t>(stream, stream + streamSize));
    Pixmora::Fuzz::CheckedRedirects redirects(files);
    KernelStream* fd = redirects.set.Open("data", OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
    PIXMORA_FUZZ_CHECK(fd != nullptr);

    std::unique_ptr<uint8_t[]> buffer(new uint8_t[window]);
    DUMMYDISPATCH reads(redirects.set);
    READBYTE reader;
    reader.pDispatch = withoutRedirects ? nullptr : &reads;
    reader.fd = fd;
    reader.buffer = buffer.get();
    reader.buffer_length = window;
    size_t available = streamSize;
    if (withoutRedirects) {
        // The caller's own fill; the reader cannot get more.
        available = std::min<size_t>(window, streamSize);
        std::memcpy(buffer.get(), stream, available);
        reader.filled = static_cast<uint32_t>(available);
    } else {
        EpsFillReadByte(&reader);
    }

    Model model(stream, available);
    for (const int32_t n : sizes) {
        // Exactly n bytes, so that a byte written past them is seen.
        const size_t length = n > 0 ? static_cast<size_t>(n) : 1;
        std::unique_ptr<uint8_t[]> dest(new uint8_t[length]);
        std::memset(dest.get(), 0xA5, length);
        EpsReadHexBytes(&reader, dest.get(), n);
        PIXMORA_FUZZ_CHECK(reader.count < reader.buffer_length);
        if (n <= 0) {
            PIXMORA_FUZZ_CHECK(dest[0] == 0xA5); // nothing touched
            continue;
        }
        const std::vector<uint8_t> want = model.Take(n);
        PIXMORA_FUZZ_CHECK(std::memcmp(dest.get(), want.data(), length) == 0);
    }
    redirects.set.Close(fd);
    PIXMORA_FUZZ_CHECK(redirects.OpenStreams() == 0 && redirects.HoldsOwnOperations());

    for (const EpsHexPath path : {EpsHexPath::Sse2, EpsHexPath::Avx2}) {
        if (EpsHexPathAvailable(path)) {
            CheckPath(path, stream, available, window, sizes);
        }
    }
    return 0;
}
