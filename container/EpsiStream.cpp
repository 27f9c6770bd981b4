#include "container/EpsiStream.h"

#include "container/EpsiPreview.h"

#include <algorithm>

namespace Pixmora::Kernel::Codecs::Container {

namespace {

constexpr size_t CHUNK = 64 * 1024;
// The header comments before a preview are short: a preview that does not begin within this
// much of the file is not looked for further.
constexpr size_t HEADER_MAX = 1u << 20;

// Appends up to `count` bytes of the stream; false at its end.
bool ReadMore(KernelCodecsRedirects& redirects, KernelStream* stream, std::string& text,
              size_t count) {
    const size_t start = text.size();
    text.resize(start + count);
    const uint32_t got = redirects.Read(stream, reinterpret_cast<uint8_t*>(text.data() + start),
                                        static_cast<int32_t>(count));
    text.resize(start + std::min<size_t>(got, count));
    return got == count;
}

} // namespace

std::optional<std::string> ReadEpsiText(KernelCodecsRedirects& redirects, KernelStream* stream) {
    if (stream == nullptr || !redirects.Read || !redirects.Seek) {
        return std::nullopt;
    }
    redirects.Seek(stream, 0, SEEK_FROM_START);
    std::string text;
    bool more = true;
    while (more && text.size() < HEADER_MAX) {
        more = ReadMore(redirects, stream, text, CHUNK);
        if (text.find("%%BeginPreview:") != std::string::npos) {
            break;
        }
    }
    const std::optional<size_t> begin = FindEpsiBegin(text);
    if (!begin) {
        return std::nullopt;
    }
    text.erase(0, *begin);
    // Each chunk is searched once for the end (a little before it, for an end split between
    // chunks); the lines are checked once at the end.
    constexpr std::string_view END = "%%EndPreview";
    size_t searched = 0;
    for (;;) {
        const size_t end = text.find(END, searched);
        if (end != std::string::npos) {
            // Through the line break after it, which may be in the next chunk.
            size_t lineEnd = text.find_first_of("\r\n", end);
            if (lineEnd == std::string::npos || lineEnd + 1 == text.size()) {
                if (more && text.size() < EPSI_TEXT_MAX) {
                    more = ReadMore(redirects, stream, text, 2);
                }
            }
            const auto place = FindEpsiPreview(text);
            if (!place) {
                return std::nullopt;
            }
            return text.substr(place->begin, place->end - place->begin);
        }
        if (!more || text.size() >= EPSI_TEXT_MAX) {
            return std::nullopt;
        }
        searched = text.size() >= END.size() ? text.size() - END.size() : 0;
        more = ReadMore(redirects, stream, text, CHUNK);
    }
}

} // namespace Pixmora::Kernel::Codecs::Container
