#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Pixmora::Kernel::Codecs::Container {

enum class SectionKind { PostScript, Wmf, Tiff, Epsi };

// One part of an EPS file, counted from the start of the file.
struct EpsSection {
    SectionKind kind = SectionKind::PostScript;
    uint64_t offset = 0;
    uint64_t length = 0;
};

// "postscript", "wmf", "tiff", "epsi".
const char* SectionKindName(SectionKind kind);

// The sections of an EPS file held in `bytes`: for a DOS EPS file the PostScript section and
// the previews its header names, checked against the file's size; for a plain EPS file the
// whole file as PostScript. An EPSI preview (the %%BeginPreview comment through the line of
// %%EndPreview) inside the PostScript is listed after it. Nothing when the file is neither
// (the message says why).
struct EpsLayout {
    bool dos = false;
    uint16_t checksum = 0; // the DOS header's, as stored
    std::vector<EpsSection> sections;
    const EpsSection* Find(SectionKind kind) const;
};
std::optional<EpsLayout> ReadEpsLayout(std::string_view bytes, std::string& message);

// The bytes of a section.
inline std::string_view SectionBytes(std::string_view bytes, const EpsSection& section) {
    return bytes.substr(static_cast<size_t>(section.offset), static_cast<size_t>(section.length));
}

// A DOS EPS file of these sections: the 30-byte header (checksum 0xFFFF, "none"), the
// PostScript, then the WMF and the TIFF previews where given. std::nullopt when the file would
// not fit the header's 32-bit offsets.
std::optional<std::string> AssembleDosEps(std::string_view postScript, std::string_view wmf,
                                          std::string_view tiff);

} // namespace Pixmora::Kernel::Codecs::Container
