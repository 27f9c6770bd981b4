// The sections of DOS EPS and plain EPS files, and the DOS EPS files we assemble read back.

#include "container/EpsSections.h"
#include "tests/support/DosEps.h"

#include <gtest/gtest.h>

namespace {

using namespace Pixmora::Kernel::Codecs::Container;

const std::string PS = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n%%EndComments\n";

TEST(EpsSections, DosFileListsItsSectionsInFileOrder) {
    const std::string file =
        Pixmora::Tests::DosEpsBuilder().PostScript(PS).Wmf("WMF!").Tiff("II*\0tiff").Text();
    std::string message;
    const auto layout = ReadEpsLayout(file, message);
    ASSERT_TRUE(layout) << message;
    EXPECT_TRUE(layout->dos);
    // The builder was given no checksum, so this is the value it writes by default.
    EXPECT_EQ(layout->checksum, 0xFFFF);
    ASSERT_EQ(layout->sections.size(), 3u);
    EXPECT_EQ(SectionBytes(file, layout->sections[0]), PS);
    EXPECT_EQ(SectionBytes(file, *layout->Find(SectionKind::Wmf)), "WMF!");
    // The literal becomes a string only up to its first NUL, so the section holds three bytes and
    // not the eight written above.
    EXPECT_EQ(SectionBytes(file, *layout->Find(SectionKind::Tiff)), "II*");
}

TEST(EpsSections, HeadersThatPointOutsideTheFileAreRefused) {
    // The TIFF section comes last, so one more byte of length already leaves the file. In the
    // wrapping case 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, which looks like an end inside the file,
    // so a check on the wrapped sum alone would let it pass.
    auto builder = Pixmora::Tests::DosEpsBuilder().PostScript(PS).Tiff("tiff");
    struct Case {
        const char* what;
        void (*change)(Pixmora::Kernel::Codecs::EPSDOSHEADER&);
    } cases[] = {
        {"tiff past the end", [](auto& h) { h.uTiffLength += 1; }},
        {"offsets that wrap", [](auto& h) { h.uTiffOffset = 0xFFFFFFF0u, h.uTiffLength = 0x20; }},
        {"inside the header", [](auto& h) { h.uPsOffset = 4; }},
        {"no postscript", [](auto& h) { h.uPsOffset = 0, h.uPsLength = 0; }},
    };
    for (const Case& c : cases) {
        // A fresh header each time, so one case's change does not carry into the next.
        auto header = builder.Header();
        c.change(header);
        const auto bytes = builder.Bytes(header);
        std::string message;
        EXPECT_FALSE(ReadEpsLayout(std::string(bytes.begin(), bytes.end()), message)) << c.what;
        EXPECT_FALSE(message.empty()) << c.what;
    }
}

TEST(EpsSections, PlainFileIsOneSectionWithItsEpsiPreviewInside) {
    const std::string preview = "%%BeginPreview: 1 1 1 1\n% 80\n%%EndPreview\n";
    const std::string file = PS + preview + "%%BeginProlog\n%%EndProlog\n";
    std::string message;
    const auto layout = ReadEpsLayout(file, message);
    ASSERT_TRUE(layout) << message;
    EXPECT_FALSE(layout->dos);
    // The sections overlap here: the PostScript one spans the whole file, and the EPSI one marks a
    // range within it.
    ASSERT_EQ(layout->sections.size(), 2u);
    EXPECT_EQ(layout->sections[0].length, file.size());
    EXPECT_EQ(SectionBytes(file, *layout->Find(SectionKind::Epsi)), preview);

    EXPECT_FALSE(ReadEpsLayout("GIF89a", message));
}

TEST(EpsSections, AssembledFileReadsBackAsItsParts) {
    const auto file = AssembleDosEps(PS, "", "TIFFDATA");
    ASSERT_TRUE(file);
    std::string message;
    const auto layout = ReadEpsLayout(*file, message);
    ASSERT_TRUE(layout) << message;
    EXPECT_EQ(layout->checksum, 0xFFFF);
    // The PostScript follows the 30-byte header directly. The empty WMF argument yields no section
    // at all, not one of length zero.
    EXPECT_EQ(layout->sections[0].offset, 30u);
    EXPECT_EQ(SectionBytes(*file, layout->sections[0]), PS);
    EXPECT_EQ(layout->Find(SectionKind::Wmf), nullptr);
    EXPECT_EQ(SectionBytes(*file, *layout->Find(SectionKind::Tiff)), "TIFFDATA");
    // TIFFDATA is 8 bytes, so nothing follows the last section.
    EXPECT_EQ(layout->Find(SectionKind::Tiff)->offset + 8, file->size());
}

} // namespace
