/*
 * Gathers facts about an EPS file from positioned reads of limited length. A DOS header, when
 * found, leads to the PostScript section, whose text then replaces the bytes first read. Box
 * comments, DSC fields and the EPSI preview are all taken from that one buffer, after the file is
 * closed.
 */
#include "cli/EpsFacts.h"

#include "container/EpsiPreview.h"
#include "support/DosEpsHeader.h"
#include "support/DscComments.h"

#include <fcntl.h>
#include <unistd.h>

namespace PixmoraCli {

using namespace Pixmora::Kernel::Codecs;
using namespace Pixmora::Kernel::Codecs::Container;

namespace {

// Up to `count` bytes at `offset`.
std::string ReadAt(int fd, uint64_t offset, size_t count) {
    std::string bytes(count, '\0');
    size_t got = 0;
    while (got < count) {
        const ssize_t n =
            pread(fd, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    // A short read leaves a shorter string, so callers can tell from size() how much the file
    // really held.
    bytes.resize(got);
    return bytes;
}

} // namespace

EpsFacts ReadEpsFacts(const std::string& path) {
    EpsFacts facts;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return facts;
    }
    std::string head = ReadAt(fd, 0, EPS_FACTS_HEAD);
    // The size check must come before the parse, which gets only a bare pointer.
    if (head.size() >= EPS_DOS_HEADER_SIZE) {
        const EPSDOSHEADER header =
            EpsParseDosHeader(reinterpret_cast<const uint8_t*>(head.data()));
        if (header.uMagic == EPS_DOS_MAGIC) {
            facts.dos = true;
            if (header.uTiffOffset != 0) {
                facts.previews.push_back({"tiff", header.uTiffLength});
            }
            if (header.uWmfOffset != 0) {
                facts.previews.push_back({"wmf", header.uWmfLength});
            }
            // PostScript of 1,000,000 bytes is read only up to 262,144; a section of 1,000 bytes
            // ends the read there, so data stored behind it is not taken for text.
            head = ReadAt(fd, header.uPsOffset, std::min<size_t>(EPS_FACTS_HEAD, header.uPsLength));
        }
    }
    close(fd);
    // Without PostScript at the front, an empty head included, the previews noted from the DOS
    // header are dropped again.
    if (head.compare(0, 2, "%!") != 0) {
        facts.previews.clear();
        facts.dos = false;
        return facts;
    }
    facts.eps = true;
    facts.box = ReadBoxComment(head, false);
    facts.hiresBox = ReadBoxComment(head, true);
    facts.dsc = Dsc::ReadDscComments(
        head, {"Creator", "Title", "CreationDate", "For", "LanguageLevel", "DocumentData"});
    if (const auto begin = FindEpsiBegin(head)) {
        EpsPreviewFact epsi{"epsi"};
        std::string message;
        if (ReadEpsiHeader(std::string_view(head).substr(*begin), epsi.width, epsi.height,
                           epsi.depth, message)) {
            // The length stays 0 when the header line can be read but the preview's extent is not
            // found in the head.
            if (const auto place = FindEpsiPreview(head)) {
                epsi.length = place->end - place->begin;
            }
            facts.previews.push_back(epsi);
        }
    }
    return facts;
}

} // namespace PixmoraCli
