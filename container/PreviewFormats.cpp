/*
 * Builds two preview files byte by byte in a std::string, a Windows metafile and a one-bit TIFF,
 * from pixel arrays already in memory. Both functions work out every size and offset first,
 * because the headers state them before the data they describe, then append fields in file order
 * through the same two little-endian writers. The functions share no state and touch no stream. A
 * change to a record or table must therefore be matched in the sums above it.
 */
#include "container/PreviewFormats.h"

#include <algorithm>
#include <limits>

namespace Pixmora::Kernel::Codecs::Container {

namespace {

// Bits above the low 16 are dropped silently, so callers must pass values already in range.
void Put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Metafile records.
constexpr uint16_t META_SETWINDOWORG = 0x020B;
constexpr uint16_t META_SETWINDOWEXT = 0x020C;
constexpr uint16_t META_STRETCHDIB = 0x0F43;
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t TWIPS_AN_INCH = 1440;

} // namespace

std::optional<std::string> BitmapMetafile(const std::vector<uint8_t>& rgb, uint32_t width,
                                          uint32_t height, uint32_t widthPoints,
                                          uint32_t heightPoints, bool placeable) {
    // Width and height go into signed 16-bit record parameters, hence the limit of 32767 on each
    // side.
    constexpr uint32_t SIDE_MAX = std::numeric_limits<int16_t>::max();
    // A page size of 0 counts as 1 point, which also keeps the division by the longest side
    // defined.
    widthPoints = std::max<uint32_t>(1, widthPoints);
    heightPoints = std::max<uint32_t>(1, heightPoints);
    if (width == 0 || height == 0 || width > SIDE_MAX || height > SIDE_MAX ||
        rgb.size() < size_t{width} * height * 3) {
        return std::nullopt;
    }
    // Logical units: twips where the page's size fits 16 bits, else fewer an inch.
    const uint32_t longest = std::max(widthPoints, heightPoints);
    // A page of 612 x 792 points gives 2978, cut to 1440, so its window is 12240 x 15840 units. At
    // 3276 points the result is 720 units an inch and the side becomes 32760, still within 16
    // bits.
    const uint32_t unitsAnInch = std::clamp<uint32_t>(
        static_cast<uint32_t>(uint64_t{SIDE_MAX} * 72 / longest), 1, TWIPS_AN_INCH);
    const auto units = [&](uint32_t points) {
        // Adding 36 before dividing by 72 rounds to the nearest unit; the lower bound keeps a very
        // thin page from getting an extent of 0.
        return static_cast<uint32_t>(
            std::clamp<uint64_t>((uint64_t{points} * unitsAnInch + 36) / 72, 1, SIDE_MAX));
    };
    const uint32_t w = units(widthPoints);
    const uint32_t h = units(heightPoints);
    // Bitmap rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, stored as 16.
    const uint64_t stride = (uint64_t{width} * 3 + 3) / 4 * 4;
    const uint64_t dibBytes = 40 + stride * height;
    // StretchDIB: size and function (3 words), ten parameter words (the raster operation is
    // two), the bitmap.
    const uint64_t recordWords = 3 + 11 + (dibBytes + 1) / 2;
    // Sizes are in 16-bit words and leave out the placeable header. A 1 x 1 picture has 44 bitmap
    // bytes, a 36-word record and 58 words in all.
    const uint64_t totalWords = 9 + 5 + 5 + recordWords + 3;
    if (totalWords > std::numeric_limits<uint32_t>::max()) {
        return std::nullopt;
    }

    std::string out;
    out.reserve(static_cast<size_t>(22 + totalWords * 2));
    if (placeable) {
        // Key, handle, bounding box, units an inch, reserved, checksum.
        Put32(out, 0x9AC6CDD7u);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        // Here x comes before y, the reverse of the record parameters further down.
        Put16(out, w);
        Put16(out, h);
        Put16(out, unitsAnInch);
        Put32(out, 0);
        uint16_t checksum = 0;
        // The checksum is the XOR of the ten words before it. Indexing from 0 works only because
        // this header is the first thing written to the string.
        for (size_t i = 0; i < 20; i += 2) {
            checksum ^= static_cast<uint16_t>(static_cast<uint8_t>(out[i]) |
                                              static_cast<uint8_t>(out[i + 1]) << 8);
        }
        Put16(out, checksum);
    }
    // The metafile header: in memory, nine words, version 3.
    Put16(out, 1);
    Put16(out, 9);
    Put16(out, 0x0300);
    Put32(out, static_cast<uint32_t>(totalWords));
    Put16(out, 0);
    // This field wants the largest record, which is the bitmap's, since the others take 5 and 3
    // words.
    Put32(out, static_cast<uint32_t>(recordWords));
    Put16(out, 0);
    // The window: origin 0 0, extent the page's (parameters are stored y first).
    Put32(out, 5);
    Put16(out, META_SETWINDOWORG);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 5);
    Put16(out, META_SETWINDOWEXT);
    Put16(out, h);
    Put16(out, w);
    // The picture over the whole window, source the whole bitmap.
    Put32(out, static_cast<uint32_t>(recordWords));
    Put16(out, META_STRETCHDIB);
    Put32(out, SRCCOPY);
    Put16(out, 0); // DIB_RGB_COLORS
    Put16(out, height);
    Put16(out, width);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, h);
    Put16(out, w);
    Put16(out, 0);
    Put16(out, 0);
    // BITMAPINFOHEADER: bottom row first, 24 bits, no compression, 72 dpi as pixels a metre.
    const uint32_t pixelsAMetre = 2835;
    Put32(out, 40);
    Put32(out, width);
    Put32(out, height);
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(stride * height));
    Put32(out, pixelsAMetre);
    Put32(out, pixelsAMetre);
    Put32(out, 0);
    Put32(out, 0);
    // Input rows run top down, so they are walked backwards, and each pixel's RGB is swapped to
    // the BGR order of the bitmap.
    for (uint32_t y = height; y-- > 0;) {
        const uint8_t* row = rgb.data() + size_t{width} * 3 * y;
        for (uint32_t x = 0; x < width; ++x) {
            out += static_cast<char>(row[x * 3 + 2]);
            out += static_cast<char>(row[x * 3 + 1]);
            out += static_cast<char>(row[x * 3]);
        }
        out.append(static_cast<size_t>(stride - uint64_t{width} * 3), '\0');
    }
    if (dibBytes % 2 != 0) {
        out += '\0';
    }
    // The end: a record of three words, function 0.
    Put32(out, 3);
    Put16(out, 0);
    return out;
}

// The caller must supply at least width x height bytes in `bilevel`, as its size is not checked
// here.
std::string BilevelTiff(const std::vector<uint8_t>& bilevel, uint32_t width, uint32_t height,
                        uint32_t dpi) {
    const size_t rowBytes = (size_t{width} + 7) / 8;
    constexpr uint32_t ENTRIES = 12;
    constexpr uint32_t IFD_AT = 8;
    // With 12 entries the directory ends at byte 158, where the two 8-byte resolutions start; the
    // pixels follow at 174. ENTRIES must equal the number of entry calls below.
    constexpr uint32_t RATIONALS_AT = IFD_AT + 2 + ENTRIES * 12 + 4;
    constexpr uint32_t DATA_AT = RATIONALS_AT + 16;
    const auto dataBytes = static_cast<uint32_t>(rowBytes * height);

    std::string out = "II*";
    // The zero byte is appended separately because a string literal assigned to std::string stops
    // at its first null.
    out += '\0';
    Put32(out, IFD_AT);
    Put16(out, ENTRIES);
    const auto entry = [&out](uint16_t tag, uint16_t type, uint32_t value) {
        Put16(out, tag);
        Put16(out, type);
        Put32(out, 1);
        if (type == 3) { // SHORT, left-justified in the value field
            Put16(out, value);
            Put16(out, 0);
        } else {
            Put32(out, value);
        }
    };
    constexpr uint16_t SHORT = 3;
    constexpr uint16_t LONG = 4;
    constexpr uint16_t RATIONAL = 5;
    // TIFF requires the entries in ascending tag order.
    entry(256, LONG, width);
    entry(257, LONG, height);
    entry(258, SHORT, 1);        // bits a sample
    entry(259, SHORT, 1);        // no compression
    entry(262, SHORT, 1);        // 0 is black
    entry(273, LONG, DATA_AT);   // the strip
    entry(277, SHORT, 1);        // samples a pixel
    entry(278, LONG, height);    // one strip
    entry(279, LONG, dataBytes); // its bytes
    // A rational does not fit the four-byte value field, so the entry holds its file offset
    // instead.
    entry(282, RATIONAL, RATIONALS_AT);
    entry(283, RATIONAL, RATIONALS_AT + 8);
    entry(296, SHORT, 2); // inches
    Put32(out, 0);        // no further directory
    for (int i = 0; i < 2; ++i) {
        Put32(out, std::max<uint32_t>(1, dpi));
        Put32(out, 1);
    }
    const size_t start = out.size();
    // Zero filling makes every pixel black and clears the padding bits, so the loop only has to
    // set the white ones.
    out.resize(start + dataBytes, '\0');
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = bilevel.data() + size_t{width} * y;
        auto* packed = reinterpret_cast<uint8_t*>(out.data() + start + rowBytes * y);
        for (uint32_t x = 0; x < width; ++x) {
            if (row[x] != 0) {
                // The leftmost pixel is the highest bit: x = 9 sets 0x40 in the row's second byte.
                packed[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return out;
}

} // namespace Pixmora::Kernel::Codecs::Container
