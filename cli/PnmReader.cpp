#include "cli/ByteReader.h"
#include "cli/CliError.h"
#include "cli/PnmIo.h"
#include "host/KernelMethods.h"
#include "host/Results.h"
#include "kernel/KernelSettings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace PixmoraCli {

using namespace Pixmora::Kernel;

namespace {

constexpr uint32_t MAX_MAXVAL = 65535;
constexpr uint64_t MAX_DIMENSION = std::numeric_limits<int32_t>::max();

bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}

struct PnmHeader {
    int type = 0; // the digit of the magic number
    uint64_t width = 0;
    uint64_t height = 0;
    uint32_t maxval = 1;
    uint32_t depth = 1; // samples per pixel
};

class PnmParser {
public:
    explicit PnmParser(ByteReader& in) : in_(in) {}

    [[noreturn]] void Malformed(const std::string& why) const {
        throw CliError(RESULT_FORMAT, in_.Path(), "malformed PNM file: " + why);
    }
    [[noreturn]] void Truncated(uint64_t row, uint64_t rows) const {
        throw CliError(RESULT_FILE_READ, in_.Path(),
                       "truncated PNM file: the image data ends in row " + std::to_string(row + 1) +
                           " of " + std::to_string(rows));
    }

    // Skips white space and comments (from '#' to the end of the line).
    void SkipSpace() {
        for (int c = in_.Peek(); c >= 0; c = in_.Peek()) {
            if (c == '#') {
                while (c >= 0 && c != '\n' && c != '\r') {
                    in_.Get();
                    c = in_.Peek();
                }
            } else if (IsSpace(c)) {
                in_.Get();
            } else {
                return;
            }
        }
    }

    // A decimal number no greater than `limit`; nothing when the next byte is not a digit.
    std::optional<uint64_t> Number(uint64_t limit) {
        SkipSpace();
        if (!IsDigit(in_.Peek())) {
            return std::nullopt;
        }
        uint64_t value = 0;
        while (IsDigit(in_.Peek())) {
            value = value * 10 + static_cast<uint64_t>(in_.Get() - '0');
            if (value > limit) {
                return std::nullopt;
            }
        }
        return value;
    }

    uint64_t HeaderNumber(const char* what, uint64_t low, uint64_t high) {
        const auto value = Number(high);
        if (!value || *value < low) {
            Malformed(std::string("bad ") + what + " (a number from " + std::to_string(low) +
                      " to " + std::to_string(high) + " is needed)");
        }
        return *value;
    }

    PnmHeader ReadHeader() {
        PnmHeader header;
        if (in_.Get() != 'P') {
            Malformed("no magic number");
        }
        const int digit = in_.Get();
        if (digit < '1' || digit > '7') {
            Malformed("unknown magic number");
        }
        header.type = digit - '0';
        if (header.type == 7) {
            ReadPamHeader(header);
            return header;
        }
        header.width = HeaderNumber("width", 1, MAX_DIMENSION);
        header.height = HeaderNumber("height", 1, MAX_DIMENSION);
        if (header.type != 1 && header.type != 4) {
            header.maxval = static_cast<uint32_t>(HeaderNumber("maxval", 1, MAX_MAXVAL));
        }
        header.depth = (header.type == 3 || header.type == 6) ? 3 : 1;
        // The raster of a raw file begins after exactly one white-space byte.
        if (header.type >= 4 && !IsSpace(in_.Get())) {
            Malformed("no white space after the header");
        }
        return header;
    }

    void ReadPamHeader(PnmHeader& header) {
        if (!IsSpace(in_.Get())) {
            Malformed("no white space after the magic number");
        }
        bool seen[4] = {};
        std::string tupleType;
        for (;;) {
            std::string line = PamLine();
            size_t start = line.find_first_not_of(" \t\r\v\f");
            if (start == std::string::npos || line[start] == '#') {
                continue;
            }
            const size_t keyEnd = line.find_first_of(" \t\r\v\f", start);
            const std::string key = line.substr(start, keyEnd - start);
            const size_t valueStart = keyEnd == std::string::npos
                                          ? std::string::npos
                                          : line.find_first_not_of(" \t\r\v\f", keyEnd);
            std::string value = valueStart == std::string::npos ? "" : line.substr(valueStart);
            while (!value.empty() && IsSpace(static_cast<unsigned char>(value.back()))) {
                value.pop_back();
            }
            if (key == "ENDHDR") {
                break;
            }
            static const char* const KEYS[] = {"WIDTH", "HEIGHT", "DEPTH", "MAXVAL"};
            static const uint64_t LIMITS[][2] = {
                {1, MAX_DIMENSION}, {1, MAX_DIMENSION}, {1, 4}, {1, MAX_MAXVAL}};
            if (key == "TUPLTYPE") {
                tupleType += (tupleType.empty() ? "" : " ") + value;
                continue;
            }
            int which = -1;
            for (int i = 0; i < 4; ++i) {
                if (key == KEYS[i]) {
                    which = i;
                }
            }
            if (which < 0) {
                Malformed("unknown PAM header line \"" + key + "\"");
            }
            if (seen[which]) {
                Malformed(std::string("two ") + KEYS[which] + " lines");
            }
            seen[which] = true;
            const auto number = ParseValue(value, LIMITS[which][1]);
            if (!number || *number < LIMITS[which][0]) {
                Malformed(std::string("bad ") + KEYS[which] + " (a number from " +
                          std::to_string(LIMITS[which][0]) + " to " +
                          std::to_string(LIMITS[which][1]) + " is needed)");
            }
            switch (which) {
            case 0:
                header.width = *number;
                break;
            case 1:
                header.height = *number;
                break;
            case 2:
                header.depth = static_cast<uint32_t>(*number);
                break;
            default:
                header.maxval = static_cast<uint32_t>(*number);
            }
        }
        for (int i = 0; i < 4; ++i) {
            if (!seen[i]) {
                Malformed("the PAM header lacks a WIDTH, HEIGHT, DEPTH or MAXVAL line");
            }
        }
    }

    // One header line of a PAM file, without its line feed; bounded.
    std::string PamLine() {
        std::string line;
        for (;;) {
            const int c = in_.Get();
            if (c < 0) {
                Malformed("the PAM header has no ENDHDR line");
            }
            if (c == '\n') {
                return line;
            }
            if (line.size() >= 1024) {
                Malformed("a PAM header line is too long");
            }
            line += static_cast<char>(c);
        }
    }

    static std::optional<uint64_t> ParseValue(const std::string& text, uint64_t limit) {
        if (text.empty()) {
            return std::nullopt;
        }
        uint64_t value = 0;
        for (const char c : text) {
            if (!IsDigit(c)) {
                return std::nullopt;
            }
            value = value * 10 + static_cast<uint64_t>(c - '0');
            if (value > limit) {
                return std::nullopt;
            }
        }
        return value;
    }

    ByteReader& in_;
};

// Grey levels from samples of any maxval: scaled to 0..255, rounded; values above maxval are
// marked, so that one table look-up both converts and checks.
class SampleScale {
public:
    static constexpr uint16_t INVALID = 0xFFFF;

    explicit SampleScale(uint32_t maxval) : maxval_(maxval), table_(MAX_MAXVAL + 1, INVALID) {
        for (uint32_t v = 0; v <= maxval; ++v) {
            table_[v] = static_cast<uint16_t>((v * 255u + maxval / 2) / maxval);
        }
    }
    uint32_t Maxval() const { return maxval_; }
    uint16_t operator[](uint32_t v) const { return table_[v]; }

private:
    uint32_t maxval_;
    std::vector<uint16_t> table_;
};

void SetPalette(BitmapHandle& bitmap, int entries) {
    std::array<RgbQuad, 256> palette{};
    for (int i = 0; i < entries; ++i) {
        const auto v = static_cast<uint8_t>(entries == 2 ? i * 255 : i);
        palette[static_cast<size_t>(i)] = RgbQuad{v, v, v, 255};
    }
    KernelMethods::Pxm_SetBitmapNewPalette(&bitmap, palette.data(), entries);
}

// The least number of bytes the image data of a file can take, to refuse a short file before
// its bitmap is allocated.
uint64_t LeastRasterBytes(const PnmHeader& h) {
    const uint64_t samples = h.width * h.height * h.depth;
    switch (h.type) {
    case 1:
        return samples; // one digit each
    case 2:
    case 3:
        return samples * 2 - 1; // a digit and a separator each
    case 4:
        return (h.width + 7) / 8 * h.height;
    default:
        return samples * (h.maxval > 255 ? 2 : 1);
    }
}

class PnmRaster {
public:
    PnmRaster(PnmParser& parser, ByteReader& in, const PnmHeader& header, BitmapHandle& bitmap)
        : parser_(parser), in_(in), h_(header), bitmap_(bitmap), scale_(header.maxval) {}

    void Read() {
        const auto width = static_cast<size_t>(h_.width);
        const size_t samples = width * h_.depth;
        std::vector<uint8_t> raw;
        if (h_.type >= 5 && h_.maxval > 255) {
            raw.resize(samples * 2);
        } else if (h_.type == 7 && h_.depth == 2) {
            raw.resize(samples);
        }
        if (h_.type >= 5 && h_.maxval == 255 && h_.depth != 2 &&
            static_cast<uint64_t>(bitmap_.BytesPerLine) == samples) {
            // Raw 8-bit rows that fill the bitmap's rows exactly: one read, straight into it.
            const size_t total = samples * static_cast<size_t>(h_.height);
            const size_t got = total > 0 ? in_.Read(bitmap_.Row(0), total) : 0;
            if (got != total) {
                parser_.Truncated(got / samples, h_.height);
            }
            return;
        }
        std::vector<uint16_t> values(h_.type <= 3 ? samples : 0);
        for (uint64_t y = 0; y < h_.height; ++y) {
            uint8_t* row = bitmap_.Row(static_cast<int32_t>(y));
            switch (h_.type) {
            case 1:
                PlainBits(row, y);
                break;
            case 4:
                RawBits(row, y);
                break;
            case 2:
            case 3:
                PlainSamples(values.data(), samples, y);
                Store(row, values.data(), samples, y);
                break;
            default:
                RawSamples(row, raw, samples, y);
            }
        }
    }

private:
    void PlainBits(uint8_t* row, uint64_t y) {
        // PBM's 1 is black; the bitmap's palette has black at 0.
        std::memset(row, 0, (h_.width + 7) / 8);
        for (uint64_t x = 0; x < h_.width; ++x) {
            parser_.SkipSpace();
            const int c = in_.Get();
            if (c < 0) {
                parser_.Truncated(y, h_.height);
            }
            if (c != '0' && c != '1') {
                parser_.Malformed("a PBM sample that is neither 0 nor 1");
            }
            if (c == '0') {
                row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
            }
        }
    }

    void RawBits(uint8_t* row, uint64_t y) {
        const size_t bytes = static_cast<size_t>((h_.width + 7) / 8);
        if (in_.Read(row, bytes) != bytes) {
            parser_.Truncated(y, h_.height);
        }
        for (size_t i = 0; i < bytes; ++i) {
            row[i] = static_cast<uint8_t>(~row[i]);
        }
        // Padding bits stay clear, so that the stored row depends only on the pixels.
        if (const unsigned used = h_.width % 8; used != 0) {
            row[bytes - 1] &= static_cast<uint8_t>(0xFF00u >> used);
        }
    }

    void PlainSamples(uint16_t* out, size_t samples, uint64_t y) {
        for (size_t i = 0; i < samples; ++i) {
            parser_.SkipSpace();
            if (in_.Peek() < 0) {
                parser_.Truncated(y, h_.height);
            }
            const auto value = parser_.Number(h_.maxval);
            if (!value) {
                parser_.Malformed("a sample that is not a number up to maxval");
            }
            out[i] = static_cast<uint16_t>(*value);
        }
    }

    void RawSamples(uint8_t* row, std::vector<uint8_t>& raw, size_t samples, uint64_t y) {
        if (h_.maxval > 255) {
            if (in_.Read(raw.data(), raw.size()) != raw.size()) {
                parser_.Truncated(y, h_.height);
            }
            std::vector<uint16_t>& values = wide_;
            values.resize(samples);
            for (size_t i = 0; i < samples; ++i) {
                values[i] = static_cast<uint16_t>(raw[2 * i] << 8 | raw[2 * i + 1]);
            }
            Store(row, values.data(), samples, y);
            return;
        }
        // 8-bit samples: read in place (grey, RGB and four components are stored as they come),
        // except grey with alpha, which widens to four components.
        uint8_t* target = h_.depth == 2 ? raw.data() : row;
        if (in_.Read(target, samples) != samples) {
            parser_.Truncated(y, h_.height);
        }
        if (h_.maxval != 255) {
            for (size_t i = 0; i < samples; ++i) {
                const uint16_t v = scale_[target[i]];
                if (v == SampleScale::INVALID) {
                    SampleAboveMaxval();
                }
                target[i] = static_cast<uint8_t>(v);
            }
        }
        if (h_.depth == 2) {
            for (size_t x = 0; x < samples / 2; ++x) {
                row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = raw[2 * x];
                row[4 * x + 3] = raw[2 * x + 1];
            }
        }
    }

    // Scaled samples of any maxval into the row.
    void Store(uint8_t* row, const uint16_t* values, size_t samples, uint64_t) {
        if (h_.depth == 2) {
            for (size_t x = 0; x < samples / 2; ++x) {
                const uint16_t grey = scale_[values[2 * x]];
                const uint16_t alpha = scale_[values[2 * x + 1]];
                if (grey == SampleScale::INVALID || alpha == SampleScale::INVALID) {
                    SampleAboveMaxval();
                }
                row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = static_cast<uint8_t>(grey);
                row[4 * x + 3] = static_cast<uint8_t>(alpha);
            }
            return;
        }
        for (size_t i = 0; i < samples; ++i) {
            const uint16_t v = scale_[values[i]];
            if (v == SampleScale::INVALID) {
                SampleAboveMaxval();
            }
            row[i] = static_cast<uint8_t>(v);
        }
    }

    [[noreturn]] void SampleAboveMaxval() const {
        parser_.Malformed("a sample above maxval " + std::to_string(h_.maxval));
    }

    PnmParser& parser_;
    ByteReader& in_;
    const PnmHeader& h_;
    BitmapHandle& bitmap_;
    SampleScale scale_;
    std::vector<uint16_t> wide_;
};

// The depth of the bitmap ReadPnm loads a file of this header into.
int32_t BitsFor(const PnmHeader& header) {
    if (header.type == 1 || header.type == 4) {
        return 1;
    }
    if (header.depth == 3) {
        return 24;
    }
    return header.depth == 2 || header.depth == 4 ? 32 : 8;
}

} // namespace

ImageHeader DescribePnm(const std::string& path) {
    ByteReader in(path);
    PnmParser parser(in);
    const PnmHeader header = parser.ReadHeader();
    const bool plain = header.type >= 1 && header.type <= 3;
    return ImageHeader{static_cast<int32_t>(header.width), static_cast<int32_t>(header.height),
                       BitsFor(header), plain ? "plain" : "None"};
}

void ReadPnm(const std::string& path, BitmapHandle& bitmap) {
    ByteReader in(path);
    PnmParser parser(in);
    const PnmHeader header = parser.ReadHeader();

    // Both sides are below 2^31, so the product fits; the kernel's limit applies, and sizes far
    // beyond any memory are refused whatever it is set to.
    const uint64_t pixels = header.width * header.height;
    const uint64_t limit = std::min<uint64_t>(KernelSettings::MaxPixels(), uint64_t{1} << 48);
    if (pixels > limit) {
        throw CliError(RESULT_NO_MEMORY, path,
                       "image too large: " + std::to_string(header.width) + " x " +
                           std::to_string(header.height) + " pixels, more than the limit of " +
                           std::to_string(limit));
    }
    if (const auto remaining = in.Remaining(); remaining && *remaining < LeastRasterBytes(header)) {
        throw CliError(RESULT_FILE_READ, path,
                       "truncated PNM file: " + std::to_string(*remaining) +
                           " bytes of image data, at least " +
                           std::to_string(LeastRasterBytes(header)) + " needed");
    }

    const int32_t bits = BitsFor(header);
    const int32_t result = KernelMethods::Pxm_InitBitmap(&bitmap, sizeof(BitmapHandle),
                                                         static_cast<int32_t>(header.width),
                                                         static_cast<int32_t>(header.height), bits);
    if (result != RESULT_SUCCESS) {
        throw CliError(result, path, "cannot allocate the image");
    }
    bitmap.ViewPerspective = VIEW_TOP_LEFT;
    bitmap.Order = ORDER_RGB;
    if (bits == 1) {
        SetPalette(bitmap, 2);
    } else if (bits == 8) {
        SetPalette(bitmap, 256);
    }
    PnmRaster(parser, in, header, bitmap).Read();
}

} // namespace PixmoraCli
