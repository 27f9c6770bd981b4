/*
 * Takes an EPS file apart into sections and builds a DOS EPS file from its parts. Reading goes by
 * the DOS header when its magic number is there and otherwise needs "%!" at the start; either way
 * the PostScript entry comes first and is then searched for an EPSI preview. Building lays the
 * parts out behind the header in one fixed order.
 */
#include "container/EpsSections.h"

#include "container/EpsiPreview.h"
#include "support/DosEpsHeader.h"

#include <limits>

namespace Pixmora::Kernel::Codecs::Container {

const char* SectionKindName(SectionKind kind) {
    switch (kind) {
    case SectionKind::PostScript:
        return "postscript";
    case SectionKind::Wmf:
        return "wmf";
    case SectionKind::Tiff:
        return "tiff";
    case SectionKind::Epsi:
        return "epsi";
    }
    return "?";
}

// The pointer goes into `sections` and is good only while that vector is left unchanged.
const EpsSection* EpsLayout::Find(SectionKind kind) const {
    for (const EpsSection& section : sections) {
        if (section.kind == kind) {
            return &section;
        }
    }
    return nullptr;
}

namespace {

bool StartsPostScript(std::string_view text) {
    return text.substr(0, 2) == "%!";
}

} // namespace

std::optional<EpsLayout> ReadEpsLayout(std::string_view bytes, std::string& message) {
    EpsLayout layout;
    // The parser gets a pointer without a length, so the size is tested first. A shorter file can
    // still be plain PostScript.
    if (bytes.size() >= EPS_DOS_HEADER_SIZE) {
        const EPSDOSHEADER header =
            EpsParseDosHeader(reinterpret_cast<const uint8_t*>(bytes.data()));
        if (header.uMagic == EPS_DOS_MAGIC) {
            layout.dos = true;
            layout.checksum = header.wChecksum;
            const auto add = [&](SectionKind kind, uint32_t offset, uint32_t length) {
                if (offset == 0 && length == 0) {
                    return true;
                }
                // Sections lie after the header and inside the file; 64-bit sums cannot wrap.
                if (offset < EPS_DOS_HEADER_SIZE || length == 0 ||
                    uint64_t{offset} + length > bytes.size()) {
                    message = std::string("the header's ") + SectionKindName(kind) +
                              " section lies outside the file";
                    return false;
                }
                layout.sections.push_back({kind, offset, length});
                return true;
            };
            // PostScript goes in first because the code below takes it from the front of the list.
            // Its offset of 0 is refused here, since `add` passes a zero pair as an absent
            // section.
            if (header.uPsOffset == 0 ||
                !add(SectionKind::PostScript, header.uPsOffset, header.uPsLength) ||
                !add(SectionKind::Wmf, header.uWmfOffset, header.uWmfLength) ||
                !add(SectionKind::Tiff, header.uTiffOffset, header.uTiffLength)) {
                // `add` has given its own reason unless the PostScript offset was 0. A message
                // that is not empty counts as set, so it has to come in empty.
                if (message.empty()) {
                    message = "the DOS EPS header names no PostScript section";
                }
                return std::nullopt;
            }
        }
    }
    if (!layout.dos) {
        if (!StartsPostScript(bytes)) {
            message = "neither a DOS EPS file nor PostScript (no \"%!\" at the start)";
            return std::nullopt;
        }
        layout.sections.push_back({SectionKind::PostScript, 0, bytes.size()});
    }
    // A copy, since the push_back below may move the vector's elements. The preview's place is
    // relative to this section: with PostScript at 30 and a preview from 200 to 500 in it, the
    // entry gets offset 230 and length 300.
    const EpsSection postScript = layout.sections.front();
    if (const auto epsi = FindEpsiPreview(SectionBytes(bytes, postScript))) {
        layout.sections.push_back(
            {SectionKind::Epsi, postScript.offset + epsi->begin, epsi->end - epsi->begin});
    }
    return layout;
}

std::optional<std::string> AssembleDosEps(std::string_view postScript, std::string_view wmf,
                                          std::string_view tiff) {
    const uint64_t total =
        EPS_DOS_HEADER_SIZE + uint64_t{postScript.size()} + wmf.size() + tiff.size();
    // The limit on the total keeps the casts and sums below within 32 bits. Empty PostScript is
    // refused as well.
    if (total > std::numeric_limits<uint32_t>::max() || postScript.empty()) {
        return std::nullopt;
    }
    EPSDOSHEADER header;
    header.uMagic = EPS_DOS_MAGIC;
    header.uPsOffset = static_cast<uint32_t>(EPS_DOS_HEADER_SIZE);
    header.uPsLength = static_cast<uint32_t>(postScript.size());
    // Sections follow each other without gaps: PostScript of 1000 bytes, a WMF of 500 and a TIFF
    // of 200 get the offsets 30, 1030 and 1530. The appends at the end must keep this order.
    uint32_t next = header.uPsOffset + header.uPsLength;
    if (!wmf.empty()) {
        header.uWmfOffset = next;
        header.uWmfLength = static_cast<uint32_t>(wmf.size());
        next += header.uWmfLength;
    }
    if (!tiff.empty()) {
        header.uTiffOffset = next;
        header.uTiffLength = static_cast<uint32_t>(tiff.size());
    }
    // 0xFFFF: no checksum, as every reader accepts.
    header.wChecksum = 0xFFFF;
    std::string file(EPS_DOS_HEADER_SIZE, '\0');
    EpsFormatDosHeader(header, reinterpret_cast<uint8_t*>(file.data()));
    file.reserve(static_cast<size_t>(total));
    file.append(postScript).append(wmf).append(tiff);
    return file;
}

} // namespace Pixmora::Kernel::Codecs::Container
