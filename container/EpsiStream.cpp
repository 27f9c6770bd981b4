#include "container/EpsiStream.h"

#include "container/EpsiPreview.h"
#include "support/DosEpsHeader.h"

#include <algorithm>

namespace Pixmora::Kernel::Codecs::Container {

namespace {

constexpr size_t CHUNK = 64 * 1024;
// The header comments before a preview are short: a preview that does not begin within this
// much of the file is not looked for further.
constexpr size_t HEADER_MAX = 1u << 20;

// Appends up to `count` bytes of the stream, no more than `left` allows (and counts them off it);
// false at its end.
bool ReadMore(KernelCodecsRedirects& redirects, KernelStream* stream, std::string& text,
              size_t count, uint64_t& left) {
    count = static_cast<size_t>(std::min<uint64_t>(count, left));
    if (count == 0) {
        return false;
    }
    const size_t start = text.size();
    text.resize(start + count);
    const uint32_t got = redirects.Read(stream, reinterpret_cast<uint8_t*>(text.data() + start),
                                        static_cast<int32_t>(count));
    text.resize(start + std::min<size_t>(got, count));
    left -= text.size() - start;
    return got == count && left > 0;
}

} // namespace

std::optional<std::string> ReadEpsiText(KernelCodecsRedirects& redirects, KernelStream* stream) {
    if (stream == nullptr || !redirects.Read || !redirects.Seek) {
        return std::nullopt;
    }
    // A DOS EPS file's preview lies in its PostScript section: only that section is read.
    uint64_t left = UINT64_MAX;
    {
        uint8_t head[EPS_DOS_HEADER_SIZE];
        redirects.Seek(stream, 0, SEEK_FROM_START);
        if (redirects.Read(stream, head, static_cast<int32_t>(sizeof head)) == sizeof head) {
            const EPSDOSHEADER header = EpsParseDosHeader(head);
            if (header.uMagic == EPS_DOS_MAGIC) {
                if (header.uPsOffset == 0 || header.uPsLength == 0) {
                    return std::nullopt;
                }
                left = header.uPsLength;
                redirects.Seek(stream, header.uPsOffset, SEEK_FROM_START);
            } else {
                redirects.Seek(stream, 0, SEEK_FROM_START);
            }
        } else {
            redirects.Seek(stream, 0, SEEK_FROM_START);
        }
    }
    std::string text;
    bool more = true;
    while (more && text.size() < HEADER_MAX) {
        more = ReadMore(redirects, stream, text, CHUNK, left);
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
                    more = ReadMore(redirects, stream, text, 2, left);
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
        more = ReadMore(redirects, stream, text, CHUNK, left);
    }
}

} // namespace Pixmora::Kernel::Codecs::Container
