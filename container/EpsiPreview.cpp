/*
 * Finds, decodes, writes and replaces the EPSI preview, a small grey picture kept as hexadecimal
 * digits in PostScript comment lines. Finding gives byte offsets into the text, and the decoder
 * expects the piece cut out at those offsets, starting with its %%BeginPreview line. Decoding
 * checks the size in that line against the text held before it allocates, collects the packed
 * bytes, then spreads them to one byte a pixel. Going the other way, a grey picture is packed into
 * lines, which are then put where the old preview stood or behind the header comments.
 */
#include "container/EpsiPreview.h"

#include "support/DscLines.h"

#include <cctype>
#include <charconv>

namespace Pixmora::Kernel::Codecs::Container {

namespace {

using Dsc::LineAt;
using Dsc::StartsWith;
using Dsc::TextLine;

// The comments that end the part of the file where a preview may stand.
bool EndsPreviewPart(std::string_view line) {
    return StartsWith(line, "%%BeginProlog") || StartsWith(line, "%%BeginSetup") ||
           StartsWith(line, "%%Page:") || StartsWith(line, "%%Trailer");
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The next whole number of `text` from `at`, after blanks.
bool NextNumber(std::string_view text, size_t& at, uint64_t& value) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    const char* begin = text.data() + at;
    // from_chars takes no minus sign for an unsigned value and reports overflow, so "-5" and
    // numbers past 64 bits fail. `at` then moves past the digits, ready for the next call.
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc() || end == begin) {
        return false;
    }
    at += static_cast<size_t>(end - begin);
    return true;
}

constexpr std::string_view BEGIN_PREVIEW = "%%BeginPreview:";

} // namespace

std::string_view LineBreakOf(std::string_view text) {
    const size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos || text[at] == '\n') {
        return "\n";
    }
    // A "\r" as the very last byte counts as a break of its own.
    return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
}

std::optional<size_t> FindEpsiBegin(std::string_view postScript) {
    size_t at = 0;
    while (at < postScript.size()) {
        const TextLine line = LineAt(postScript, at);
        const std::string_view text = line.text;
        if (StartsWith(text, BEGIN_PREVIEW)) {
            return line.begin;
        }
        // Only comments and blank lines come before a preview.
        if (EndsPreviewPart(text) || (!text.empty() && text[0] != '%' &&
                                      text.find_first_not_of(" \t") != std::string_view::npos)) {
            return std::nullopt;
        }
        at = line.next;
    }
    return std::nullopt;
}

std::optional<EpsiPlace> FindEpsiPreview(std::string_view postScript) {
    const std::optional<size_t> begin = FindEpsiBegin(postScript);
    if (!begin) {
        return std::nullopt;
    }
    // Through the line of %%EndPreview; data lines are comments.
    for (size_t data = LineAt(postScript, *begin).next; data < postScript.size();) {
        const TextLine dataLine = LineAt(postScript, data);
        const std::string_view dataText = dataLine.text;
        if (StartsWith(dataText, "%%EndPreview")) {
            return EpsiPlace{*begin, dataLine.next};
        }
        // PostScript code before %%EndPreview means that the preview does not end properly, so
        // none is reported. Empty lines are passed over.
        if (!dataText.empty() && dataText[0] != '%') {
            return std::nullopt;
        }
        data = dataLine.next;
    }
    return std::nullopt;
}

bool ReadEpsiHeader(std::string_view preview, uint32_t& width, uint32_t& height, uint32_t& depth,
                    std::string& message) {
    const std::string_view text = LineAt(preview, 0).text;
    size_t at = BEGIN_PREVIEW.size();
    // 64-bit values let the range test see the number as written: 4294967297 cut to 32 bits would
    // be 1 and pass.
    uint64_t w = 0;
    uint64_t h = 0;
    uint64_t d = 0;
    if (!StartsWith(text, BEGIN_PREVIEW) || !NextNumber(text, at, w) || !NextNumber(text, at, h) ||
        !NextNumber(text, at, d)) {
        message = "the %%BeginPreview line does not give width, height and depth";
        return false;
    }
    if (w == 0 || h == 0 || w > EPSI_SIDE_MAX || h > EPSI_SIDE_MAX) {
        message = "the EPSI preview's size is outside 1 to " + std::to_string(EPSI_SIDE_MAX);
        return false;
    }
    if (d != 1 && d != 2 && d != 4 && d != 8) {
        message = "the EPSI preview's depth is not 1, 2, 4 or 8";
        return false;
    }
    // The outputs are set only once the checks have passed. The line's fourth number, its count of
    // data lines, is not read.
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    depth = static_cast<uint32_t>(d);
    return true;
}

std::optional<EpsiPicture> ReadEpsiPicture(std::string_view preview, std::string& message) {
    EpsiPicture picture;
    if (!ReadEpsiHeader(preview, picture.width, picture.height, picture.depth, message)) {
        return std::nullopt;
    }
    // Rows are padded to whole bytes: 10 pixels at depth 1 take (10 + 7) / 8 = 2 bytes, so 3 rows
    // make 6 bytes, or 12 digits.
    const uint64_t rowBytes = (uint64_t{picture.width} * picture.depth + 7) / 8;
    const uint64_t total = rowBytes * picture.height;
    // Every byte is two digits of the text held: a header that promises more than the text can
    // hold sizes nothing.
    if (total > preview.size() / 2) {
        message = "the EPSI preview's data ends before its picture does";
        return std::nullopt;
    }
    std::vector<uint8_t> packed;
    packed.reserve(static_cast<size_t>(total));
    // The first digit of a pair, or -1 between bytes. It lives outside the line loop, so a byte
    // may have its two digits on different lines.
    int high = -1;
    for (size_t at = LineAt(preview, 0).next; at < preview.size() && packed.size() < total;) {
        const TextLine line = LineAt(preview, at);
        const std::string_view text = line.text;
        if (StartsWith(text, "%%EndPreview")) {
            break;
        }
        // Starts at 1 to pass the "%". Digits after the last needed byte are not looked at.
        for (size_t i = 1; i < text.size() && packed.size() < total; ++i) {
            const int value = HexValue(text[i]);
            if (value < 0) {
                if (text[i] == ' ' || text[i] == '\t') {
                    continue;
                }
                message = "the EPSI preview holds a character that is not a hexadecimal digit";
                return std::nullopt;
            }
            if (high < 0) {
                high = value;
            } else {
                packed.push_back(static_cast<uint8_t>(high << 4 | value));
                high = -1;
            }
        }
        at = line.next;
    }
    if (packed.size() < total) {
        message = "the EPSI preview's data ends before its picture does";
        return std::nullopt;
    }
    // A packed byte gives at most 8 pixels and took two digits of text, so this is at most four
    // times the size of the preview's text.
    picture.grey.resize(size_t{picture.width} * picture.height);
    // The largest sample. Half of it is added below to round to nearest: at depth 2 a sample of 1
    // gives 255 - (255 + 1) / 3 = 170, and 3 gives 0.
    const uint32_t most = (1u << picture.depth) - 1;
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint8_t* row = packed.data() + size_t{rowBytes} * y;
        uint8_t* out = picture.grey.data() + size_t{picture.width} * y;
        for (uint32_t x = 0; x < picture.width; ++x) {
            // The depth divides 8, so a sample never crosses a byte. At depth 2, pixel 5 starts at
            // bit 10: byte 1, shift 8 - 2 - 2 = 4.
            const uint64_t bit = uint64_t{x} * picture.depth;
            const uint32_t shift = 8 - picture.depth - static_cast<uint32_t>(bit % 8);
            const uint32_t sample = (row[bit / 8] >> shift) & most;
            // 0 is white, the largest sample black.
            out[x] = static_cast<uint8_t>(255 - (sample * 255 + most / 2) / most);
        }
    }
    return picture;
}

std::string EpsiLines(const std::vector<uint8_t>& grey, uint32_t width, uint32_t height,
                      uint32_t depth, std::string_view eol) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    // 39 bytes a line: "% " and 78 digits.
    constexpr size_t BYTES_A_LINE = 39;
    const size_t rowBytes = (size_t{width} * depth + 7) / 8;
    // Rounds up: 100 bytes take (100 + 38) / 39 = 3 lines. It has to agree with the loop that
    // writes them, because the %%BeginPreview line announces linesARow * height.
    const size_t linesARow = (rowBytes + BYTES_A_LINE - 1) / BYTES_A_LINE;
    std::string body;
    std::vector<uint8_t> packed(rowBytes);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = grey.data() + size_t{width} * y;
        // Bits are or-ed in below, so the row before has to be cleared. Bits past the width stay
        // 0, which is white.
        std::fill(packed.begin(), packed.end(), 0);
        for (uint32_t x = 0; x < width; ++x) {
            if (depth == 8) {
                packed[x] = static_cast<uint8_t>(255 - row[x]);
            } else if (row[x] < 128) {
                // Values under 128 become black: pixel 9 sets 0x80 >> 1 = 0x40 in byte 1. This
                // packs one bit a pixel, so besides 8 only depth 1 fits the row size.
                packed[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
        for (size_t at = 0; at < rowBytes; at += BYTES_A_LINE) {
            body += "% ";
            for (size_t i = at; i < rowBytes && i < at + BYTES_A_LINE; ++i) {
                body += DIGITS[packed[i] >> 4];
                body += DIGITS[packed[i] & 15];
            }
            body += eol;
        }
    }
    std::string lines = std::string(BEGIN_PREVIEW) + " " + std::to_string(width) + " " +
                        std::to_string(height) + " " + std::to_string(depth) + " " +
                        std::to_string(linesARow * height);
    lines += eol;
    lines += body;
    lines += "%%EndPreview";
    lines += eol;
    return lines;
}

std::string ReplaceEpsiPreview(std::string_view postScript, std::string_view lines) {
    // The text behind the old preview follows `lines` directly, so `lines` has to end with a line
    // break, as the result of EpsiLines does. Empty `lines` just removes the preview.
    if (const auto place = FindEpsiPreview(postScript)) {
        return std::string(postScript.substr(0, place->begin)) + std::string(lines) +
               std::string(postScript.substr(place->end));
    }
    // After %%EndComments, or before the first line that is not a header comment.
    size_t insert = postScript.size();
    bool broken = true; // whether the text before `insert` ends with a line break
    for (size_t at = 0; at < postScript.size();) {
        const TextLine line = LineAt(postScript, at);
        const std::string_view text = line.text;
        // A "%%Begin" line closes the header here, so the new preview goes in before
        // %%BeginProlog, where FindEpsiBegin still looks.
        const bool header = at == 0 || (IsHeaderComment(text) && !StartsWith(text, "%%Begin"));
        if (!header) {
            insert = at;
            break;
        }
        // The text's last line may lack a break; `broken` then has one added, so that the preview
        // starts on a line of its own.
        if (StartsWith(text, "%%EndComments") || line.next == postScript.size()) {
            insert = line.next;
            broken = line.next > line.end;
            break;
        }
        at = line.next;
    }
    std::string out(postScript.substr(0, insert));
    if (!broken) {
        out += LineBreakOf(postScript);
    }
    out += lines;
    out += postScript.substr(insert);
    return out;
}

} // namespace Pixmora::Kernel::Codecs::Container
