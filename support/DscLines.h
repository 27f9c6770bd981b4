#pragma once

#include "support/StreamReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Pixmora::Kernel::Codecs::Dsc {

// A line of PostScript text held in memory: bytes [begin, end) without its break (CR, LF or
// CR LF), and where the next line starts.
struct TextLine {
    size_t begin = 0;
    size_t end = 0;
    size_t next = 0;
    std::string_view text;
};

// The line of `text` that starts at `at` (at most text.size()).
TextLine LineAt(std::string_view text, size_t at);

// Calls each(line) for the lines of `text` in order while it answers true.
template <typename Each> void ForEachLine(std::string_view text, Each each) {
    for (size_t at = 0; at < text.size();) {
        const TextLine line = LineAt(text, at);
        if (!each(line)) {
            return;
        }
        at = line.next;
    }
}

// The lines of PostScript text read from a stream in pieces, each kept up to kMaxLine bytes
// (the rest of a longer line is read and dropped: every comment looked at is far shorter), so
// that a file of any size is read with a fixed buffer.
class StreamLines {
public:
    static constexpr size_t kMaxLine = 255;

    explicit StreamLines(StreamReader& reader);

    // The next line without its break; false at the end of the stream. The view holds until the
    // next call.
    bool Next(std::string_view& line);

private:
    bool Refill();

    StreamReader& reader_;
    std::vector<uint8_t> buffer_;
    size_t fill_ = 0;
    size_t cursor_ = 0;
    bool ended_ = false;
    char line_[kMaxLine];
    size_t length_ = 0;
};

} // namespace Pixmora::Kernel::Codecs::Dsc
