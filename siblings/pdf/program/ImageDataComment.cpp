/*
 * Finds the picture description in a file's leading comment lines and compares it with the bands
 * the program paints. FindImageDataComment isolates the tagged line and hands the rest of it to
 * ParseComment for its numbers. AgreesWith then needs only that result and the bands, not the
 * file.
 */
#include "siblings/pdf/program/ImageDataComment.h"

#include "siblings/pdf/raster/ImageLayout.h"
#include "support/StreamReader.h"

#include <array>
#include <charconv>
#include <string_view>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {

// The comment lines a file opens with are a few KB; a file that has more is not looked through.
constexpr size_t kMaxScan = 256 * 1024;
constexpr std::string_view kTag = "%ImageData:";

// Consumes `text` from the front and ignores what follows the fourth number. `comment` is written
// only after all four have parsed, so a failure leaves it unchanged.
bool ParseComment(std::string_view text, ImageDataComment& comment) {
    std::array<int64_t, 4> values{};
    for (int64_t& v : values) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
            text.remove_prefix(1);
        }
        const auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), v);
        // The upper bound keeps the narrowing casts below lossless.
        if (error != std::errc() || next == text.data() || v < 0 || v > INT32_MAX) {
            return false;
        }
        text.remove_prefix(static_cast<size_t>(next - text.data()));
    }
    comment.columns = static_cast<uint32_t>(values[0]);
    comment.rows = static_cast<uint32_t>(values[1]);
    comment.depth = static_cast<int>(values[2]);
    comment.mode = static_cast<int>(values[3]);
    return true;
}

} // namespace

std::optional<ImageDataComment> FindImageDataComment(StreamReader& reader) {
    std::vector<uint8_t> head(kMaxScan);
    const size_t got = reader.ReadAt(0, head.data(), head.size());
    const std::string_view text(reinterpret_cast<const char*>(head.data()), got);
    size_t at = 0;
    while (at < text.size() && text[at] == '%') {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(at, end - at);
        if (line.substr(0, kTag.size()) == kTag) {
            ImageDataComment comment;
            if (ParseComment(line.substr(kTag.size()), comment)) {
                return comment;
            }
            // The first tagged line decides: if it is malformed, no later one is tried.
            return std::nullopt;
        }
        // Skips a whole run of line ends, so CR LF pairs and blank lines do not stop the scan.
        at = text.find_first_not_of("\r\n", end);
        if (at == std::string_view::npos) {
            break;
        }
    }
    return std::nullopt;
}

bool AgreesWith(const ImageDataComment& comment, const std::vector<Raster::ImagePlan>& bands) {
    if (bands.empty()) {
        return false;
    }
    const Raster::ImagePlan& first = bands.front();
    // Bands stack downwards, so their heights add up: bands of 100 and 50 rows match a comment of
    // 150.
    uint64_t rows = 0;
    for (const auto& band : bands) {
        rows += band.height;
    }
    const int channels = first.mask ? 1 : Raster::ComponentsOf(first.space);
    // Modes other than 1, 3 and 4, Lab included, become 0 rather than a channel count.
    const int wanted = comment.mode == 1 ? 1 : comment.mode == 3 ? 3 : comment.mode == 4 ? 4 : 0;
    return first.width == comment.columns && rows == comment.rows &&
           first.bitsPerComponent == comment.depth && channels == wanted &&
           first.space != Raster::ColorSpace::Indexed;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
