/*
 * Lists the sections of an EPS file as a text table or as one JSON object. A single loop over the
 * layout builds both forms side by side, and the json option then picks the one that is printed.
 * EPSI sections also have their header read for the picture's size and depth.
 */
#include "cli/SectionsCommand.h"

#include "cli/CliError.h"
#include "cli/EpsLayoutOf.h"
#include "cli/FileBytes.h"
#include "cli/JsonWriter.h"
#include "cli/Messages.h"
#include "container/EpsSections.h"
#include "container/EpsiPreview.h"
#include "host/Results.h"

#include <cstdio>
#include <string>
#include <vector>

namespace PixmoraCli {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs::Container;

int RunSections(const CommandLine& line) {
    const std::string& in = line.files[0];
    const std::string bytes = ReadFileBytes(in);
    const std::optional<EpsLayout> layout = EpsLayoutOf(in, bytes);
    std::vector<std::string> items;
    std::string table = "kind        offset      length  notes\n";
    // The section views point into bytes, which therefore has to stay alive and unchanged through
    // the loop.
    for (const EpsSection& section : layout->sections) {
        JsonObject item;
        item.AddString("kind", SectionKindName(section.kind))
            .AddNumber("offset", static_cast<int64_t>(section.offset))
            .AddNumber("length", static_cast<int64_t>(section.length));
        std::string notes;
        if (section.kind == SectionKind::Epsi) {
            uint32_t width = 0;
            uint32_t height = 0;
            uint32_t depth = 0;
            std::string why;
            // An unreadable header does not stop the listing. The reason goes into the table's
            // notes, while the JSON item keeps just kind, offset and length.
            if (ReadEpsiHeader(SectionBytes(bytes, section), width, height, depth, why)) {
                item.AddNumber("width", width)
                    .AddNumber("height", height)
                    .AddNumber("depth", depth);
                notes = std::to_string(width) + " x " + std::to_string(height) + ", " +
                        std::to_string(depth) + " bits";
            } else {
                notes = why;
            }
        }
        items.push_back(item.Text());
        // Only the fixed columns go through this buffer. Two 64-bit numbers take at most 20 digits
        // each, and the notes are appended as a string so their length is not bound by it.
        char row[96];
        std::snprintf(row, sizeof row, "%-10s  %10llu  %10llu  ", SectionKindName(section.kind),
                      static_cast<unsigned long long>(section.offset),
                      static_cast<unsigned long long>(section.length));
        table += row + notes + "\n";
    }
    if (line.json) {
        JsonObject object;
        object.AddString("file", in).AddBool("dos_eps", layout->dos);
        // The checksum belongs to the DOS header, so the key is left out for a plain EPS.
        if (layout->dos) {
            object.AddNumber("checksum", layout->checksum);
        }
        object.AddNumber("size", static_cast<int64_t>(bytes.size()))
            .AddRaw("sections", JsonArray(items));
        std::fputs((object.Text() + "\n").c_str(), stdout);
    } else {
        std::printf("%s: %s, %zu bytes", DisplayName(in).c_str(), layout->dos ? "DOS EPS" : "EPS",
                    bytes.size());
        if (layout->dos) {
            std::printf(", checksum 0x%04X", layout->checksum);
        }
        // The leading line break ends the summary line, which may or may not have gained a
        // checksum.
        std::printf("\n%s", table.c_str());
    }
    return 0;
}

} // namespace PixmoraCli
