/*
 * Splits PostScript text into lines that end in CR, LF or CR LF, either from a view in memory or
 * from a stream read in pieces of 64 KiB. LineAt works on offsets alone. Next takes bytes from the
 * buffer and calls Refill when the cursor reaches the fill mark, so a line may span pieces.
 */
#include "support/DscLines.h"

namespace Pixmora::Kernel::Codecs::Dsc {

namespace {

constexpr size_t kChunk = 64 * 1024;

} // namespace

TextLine LineAt(std::string_view text, size_t at) {
    TextLine line;
    line.begin = at;
    line.end = text.find_first_of("\r\n", at);
    if (line.end == std::string_view::npos) {
        line.end = text.size();
    }
    line.next = line.end;
    if (line.next < text.size() && text[line.next] == '\r') {
        ++line.next;
    }
    if (line.next < text.size() && text[line.next] == '\n') {
        ++line.next;
    }
    line.text = text.substr(line.begin, line.end - line.begin);
    return line;
}

StreamLines::StreamLines(StreamReader& reader) : reader_(reader), buffer_(kChunk) {}

bool StreamLines::Next(std::string_view& line) {
    length_ = 0;
    bool any = false;
    while (true) {
        if (cursor_ == fill_ && !Refill()) {
            line = std::string_view(line_, length_);
            return any;
        }
        any = true;
        const char c = static_cast<char>(buffer_[cursor_++]);
        if (c == '\n') {
            break;
        }
        if (c == '\r') {
            // A CR that ends the buffer needs a refill before the byte after it can be seen;
            // otherwise a CR LF split between two pieces would count as two line ends.
            if ((cursor_ < fill_ || Refill()) && buffer_[cursor_] == '\n') {
                ++cursor_;
            }
            break;
        }
        if (length_ < kMaxLine) {
            line_[length_++] = c;
        }
    }
    line = std::string_view(line_, length_);
    return true;
}

bool StreamLines::Refill() {
    if (ended_) {
        return false;
    }
    fill_ = reader_.Read(buffer_.data(), buffer_.size());
    cursor_ = 0;
    ended_ = fill_ == 0;
    return !ended_;
}

} // namespace Pixmora::Kernel::Codecs::Dsc
